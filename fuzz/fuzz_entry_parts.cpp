// A line -> path part and digest part. Properties: with an "=", path part, "=" and digest
// part rejoin to the line and the path part holds no "="; without one both are empty.

#include <cstdlib>

#include "FuzzText.h"
#include "StringList.h"

using namespace tressik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStringList list;
  const std::u16string line = fuzz::TextOf(data, size);
  const int index = list.Add(line);
  const std::u16string path = list.Names(index);
  const std::u16string digest = list.ValueFromIndex(index);
  if (line.find(u'=') == std::u16string::npos) {
    if (!path.empty() || !digest.empty()) abort();
  } else {
    if (path + u"=" + digest != line) abort();
    if (path.find(u'=') != std::u16string::npos) abort();
  }
  if (list.Strings(index) != line) abort();
  return 0;
}
