#include "LineStore.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace tressik {

namespace {

// "=" and 32 digits end a line whose digest part is a digest text.
constexpr std::size_t kDigestDigits = 32;
constexpr std::size_t kDigestTail = kDigestDigits + 1;
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

template <typename Unit>
constexpr char16_t UnitOf(Unit unit) {
  if constexpr (sizeof(Unit) == 1) {
    return static_cast<char16_t>(static_cast<unsigned char>(unit));
  } else {
    return static_cast<char16_t>(unit);
  }
}

// The value of an uppercase hexadecimal digit, or -1: a lowercase digit is no digest text,
// and keeping it as a value would read back uppercase.
int DigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

template <typename Unit>
bool EndsInDigest(std::basic_string_view<Unit> line) {
  if (line.size() < kDigestTail || UnitOf(line[line.size() - kDigestTail]) != u'=') return false;
  return std::all_of(line.end() - kDigestDigits, line.end(),
                     [](Unit unit) { return DigitValue(UnitOf(unit)) >= 0; });
}

void AppendUnit(std::string& out, char16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

// The units of packed text, which AppendUnit alone wrote.
void AppendUnits(std::u16string& out, std::string_view packed) {
  for (std::size_t at = 0; at < packed.size();) {
    const auto lead = static_cast<unsigned char>(packed[at]);
    const auto next = [&](std::size_t k) {
      return static_cast<char16_t>(static_cast<unsigned char>(packed[at + k]) & 0x3F);
    };
    if (lead < 0x80) {
      out.push_back(lead);
      at += 1;
    } else if (lead < 0xE0) {
      out.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | next(1)));
      at += 2;
    } else {
      out.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | (next(1) << 6) | next(2)));
      at += 3;
    }
  }
}

void AppendNumber(std::string& out, std::size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(0x80 | (value & 0x7F)));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::size_t ReadNumber(const std::string& in, std::size_t& at) {
  std::size_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

// --- Packing and unpacking one line ---
//
// A packed line: the length of the text it shares with the line before it in its group,
// then the length of the rest of its text times two, plus one when a digest follows; the
// rest of its text; the digest's 16 bytes.

template <typename Unit>
void TLineStore::AppendPacked(std::string& out, std::string& previous, std::string& scratch,
                              std::basic_string_view<Unit> line) {
  const bool digest = EndsInDigest(line);
  const std::basic_string_view<Unit> text =
      digest ? line.substr(0, line.size() - kDigestTail) : line;
  scratch.clear();
  for (const Unit unit : text) AppendUnit(scratch, UnitOf(unit));
  const std::size_t limit = std::min(previous.size(), scratch.size());
  const std::size_t shared = static_cast<std::size_t>(
      std::mismatch(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(limit),
                    previous.begin())
          .first -
      scratch.begin());
  AppendNumber(out, shared);
  AppendNumber(out, ((scratch.size() - shared) << 1) | (digest ? 1 : 0));
  out.append(scratch, shared);
  if (digest) {
    const std::basic_string_view<Unit> digits = line.substr(line.size() - kDigestDigits);
    for (std::size_t k = 0; k < kDigestDigits; k += 2) {
      out.push_back(static_cast<char>((DigitValue(UnitOf(digits[k])) << 4) |
                                      DigitValue(UnitOf(digits[k + 1]))));
    }
  }
  std::swap(previous, scratch);
}

void TLineStore::Unpack(std::size_t i, TPacked& line) const {
  assert(i < Count());
  const std::size_t g = GroupOf(i);
  std::size_t at = FGroups[g].start;
  line.text.clear();
  for (std::size_t k = FGroups[g].first;; ++k) {
    const std::size_t shared = ReadNumber(FPacked, at);
    const std::size_t header = ReadNumber(FPacked, at);
    const std::size_t rest = header >> 1;
    line.digest = (header & 1) != 0;
    line.text.resize(shared);
    line.text.append(FPacked, at, rest);
    at += rest;
    if (k == i) break;
    if (line.digest) at += sizeof line.digestBytes;
  }
  if (line.digest)
    std::copy_n(FPacked.begin() + static_cast<std::ptrdiff_t>(at), sizeof line.digestBytes,
                line.digestBytes);
}

std::u16string TLineStore::Line(std::size_t i) const {
  TPacked packed;
  Unpack(i, packed);
  std::u16string line;
  line.reserve(packed.text.size() + (packed.digest ? kDigestTail : 0));
  AppendUnits(line, packed.text);
  if (packed.digest) {
    line.push_back(u'=');
    for (const uint8_t byte : packed.digestBytes) {
      line.push_back(kHexDigits[byte >> 4]);
      line.push_back(kHexDigits[byte & 0x0F]);
    }
  }
  return line;
}

std::u16string TLineStore::Part(std::size_t i, std::size_t from, std::size_t count) const {
  const std::u16string line = Line(i);
  assert(from <= line.size());  // a start beyond the line would read the next one
  return line.substr(from, count);
}

std::size_t TLineStore::Find(std::size_t i, char16_t unit) const {
  return Line(i).find(unit);
}

// --- Groups ---

// Lines only ever added fill whole groups, so line i is mostly in group i / kLinesPerGroup;
// after an erase the groups are searched.
std::size_t TLineStore::GroupOf(std::size_t i) const {
  const std::size_t guess = i / kLinesPerGroup;
  if (guess < FGroups.size() && FGroups[guess].first <= i &&
      (guess + 1 == FGroups.size() || FGroups[guess + 1].first > i)) {
    return guess;
  }
  const auto after =
      std::upper_bound(FGroups.begin(), FGroups.end(), i,
                       [](std::size_t line, const TGroup& group) { return line < group.first; });
  return static_cast<std::size_t>(after - FGroups.begin()) - 1;
}

std::size_t TLineStore::GroupEnd(std::size_t g) const {
  return g + 1 < FGroups.size() ? FGroups[g + 1].start : FPacked.size();
}

std::size_t TLineStore::LinesIn(std::size_t g) const {
  return (g + 1 < FGroups.size() ? FGroups[g + 1].first : FCount) - FGroups[g].first;
}

std::vector<std::u16string> TLineStore::GroupLines(std::size_t g) const {
  std::vector<std::u16string> lines;
  const std::size_t first = FGroups[g].first;
  for (std::size_t k = 0; k < LinesIn(g); ++k) lines.push_back(Line(first + k));
  return lines;
}

void TLineStore::RewriteGroup(std::size_t g, const std::vector<std::u16string>& lines) {
  std::string packed;
  std::string previous;
  std::string scratch;
  for (const std::u16string& line : lines) {
    AppendPacked(packed, previous, scratch, std::u16string_view(line));
  }
  const std::size_t start = FGroups[g].start;
  const std::size_t length = GroupEnd(g) - start;
  FPacked.replace(start, length, packed);
  for (std::size_t k = g + 1; k < FGroups.size(); ++k) {
    FGroups[k].start = FGroups[k].start - length + packed.size();
  }
  if (lines.empty()) FGroups.erase(FGroups.begin() + static_cast<std::ptrdiff_t>(g));
  RememberLast();
}

void TLineStore::RememberLast() {
  FLastText.clear();
  if (FCount == 0) return;
  TPacked last;
  Unpack(FCount - 1, last);
  FLastText = std::move(last.text);
}

// --- Changes ---

void TLineStore::Reserve(std::size_t lines, std::size_t bytes) {
  FGroups.reserve(lines / kLinesPerGroup + 1);
  FPacked.reserve(bytes);
}

template <typename Unit>
void TLineStore::AddLine(std::basic_string_view<Unit> line) {
  if (FGroups.empty() || LinesIn(FGroups.size() - 1) == kLinesPerGroup) {
    FGroups.push_back(TGroup{FPacked.size(), FCount});
    FLastText.clear();
  }
  AppendPacked(FPacked, FLastText, FScratch, line);
  ++FCount;
}

void TLineStore::Add(std::u16string_view line) {
  AddLine(line);
}

void TLineStore::AddLatin1(std::string_view line) {
  AddLine(line);
}

void TLineStore::AddAll(const TLineStore& other) {
  // Copied first: appending a store to itself must not read lines while they move.
  const TLineStore copy = other;
  FGroups.reserve(FGroups.size() + copy.FGroups.size());
  for (std::size_t i = 0; i < copy.Count(); ++i) Add(copy.Line(i));
}

void TLineStore::Replace(std::size_t i, std::u16string_view line) {
  assert(i < Count());
  const std::size_t g = GroupOf(i);
  std::vector<std::u16string> lines = GroupLines(g);
  lines[i - FGroups[g].first] = line;
  RewriteGroup(g, lines);
}

void TLineStore::Erase(std::size_t i) {
  assert(i < Count());
  const std::size_t g = GroupOf(i);
  std::vector<std::u16string> lines = GroupLines(g);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i - FGroups[g].first));
  for (std::size_t k = g + 1; k < FGroups.size(); ++k) --FGroups[k].first;
  --FCount;
  RewriteGroup(g, lines);
}

}  // namespace tressik
