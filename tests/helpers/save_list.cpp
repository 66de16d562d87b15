// save_list <path> <count> <length>: the admin tool's Save, in a process of its own, for
// process tests that make the checker meet a save in progress.
//
// Loads the hash list at path, appends count lines of length "x" characters (a long list
// keeps the save busy, and so the old list locked, for a while), and saves it. Writes
// nothing on success; an error writes "ClassName: Message" and ends with exit code 255.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Errors.h"
#include "Platform.h"
#include "StringList.h"

int main(int argc, char** argv) {
  tressik::platform::InitProcess();
  if (argc != 4) {
    std::fputs("usage: save_list <path> <count> <length>\n", stderr);
    return 2;
  }
  try {
    const std::u16string path = tressik::platform::DecodeFileName(argv[1]);
    const long count = std::strtol(argv[2], nullptr, 10);
    const auto length = static_cast<std::size_t>(std::strtol(argv[3], nullptr, 10));
    tressik::TStringList list;
    list.LoadFromFile(path);
    for (long i = 0; i < count; ++i) list.Add(std::u16string(length, u'x'));
    list.SaveToFile(path);
    return 0;
  } catch (const tressik::Exception& e) {
    const std::string report =
        tressik::platform::EncodeLocale(e.ClassName() + u": " + e.Message()) + "\n";
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 255;
  }
}
