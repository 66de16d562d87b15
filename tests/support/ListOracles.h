#pragma once
// The list's lines in the plain form the tests compare: text split into a vector of lines,
// a vector encoded as a save encodes a store, and the lines of a store or a list. The
// product keeps its lines in a TLineStore and never needs these.

#include <string>
#include <string_view>
#include <vector>

#include "LineStore.h"
#include "ListCodec.h"
#include "StringList.h"

namespace tressik::test {

// CR, LF and CR LF end a line; LF CR is two line ends; a NUL ends the text.
std::vector<std::u16string> SplitLines(std::u16string_view text);
// The bytes a save writes for these lines (EncodeListLines of a store holding them).
std::string EncodeListBytes(const std::vector<std::u16string>& lines, TListEncoding encoding);
std::vector<std::u16string> LinesOf(const TLineStore& store);
std::vector<std::u16string> LinesOf(const TStringList& list);

}  // namespace tressik::test
