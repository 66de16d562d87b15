// The host's conventions: how a path is split and tested, how console text ends its lines
// and which bytes it becomes, and where the program's arguments come from.

#include <limits.h>

#include "Platform.h"
#include "PlatformHost.h"
#include "PlatformLinuxInternal.h"

namespace tressik::platform {

namespace {

// The kernel's argument vector, as the C library hands it to every initialiser in
// .init_array before main() runs: the seam then needs nothing from main(), as on a host
// whose command line is the process's own text.
int gArgumentCount = 0;
const char* const* gArguments = nullptr;

void KeepArguments(int argc, char** argv, char** /*envp*/) {
  gArgumentCount = argc;
  gArguments = argv;
}

// Writable, as the section's other entries are.
[[gnu::section(".init_array"), gnu::used]] void (*gKeepArguments)(int, char**,
                                                                  char**) = KeepArguments;

}  // namespace

std::vector<std::u16string> ProgramArguments() {
  std::vector<std::u16string> args;
  for (int i = 1; i < gArgumentCount && gArguments[i] != nullptr; ++i) {
    args.push_back(DecodeFileName(gArguments[i]));
  }
  return args;
}

std::u16string_view NameSeparators() {
  return u"/";
}

std::u16string FolderOf(std::u16string_view fullPath) {
  return posix::FolderPart(fullPath);
}

PathSyntax CheckPathSyntax(std::u16string_view path) {
  // A name without a form in the locale's charset names no file: it has no length the OS
  // could refuse, and the existence tests turn it down instead.
  const auto bytes = EncodeFileName(path);
  if (bytes && bytes->size() >= PATH_MAX) return PathSyntax::kTooLong;
  // The empty text is the only blank path here (a name of blanks is a valid name), and NUL
  // the only character no path may hold: the OS would read the name only up to it.
  if (path.empty() || path.find(u'\0') != std::u16string_view::npos) {
    return PathSyntax::kInvalidCharacters;
  }
  return PathSyntax::kValid;
}

std::u16string_view ConsoleLineEnd() {
  // Scripts and pipes here expect a bare LF.
  return u"\n";
}

std::string EncodeConsoleText(std::u16string_view text) {
  // A terminal and redirected output take the same charset here: the locale's.
  return EncodeLocale(text);
}

}  // namespace tressik::platform
