#include "LineStore.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

#include "ByteRuns.h"

namespace tressik {

namespace {

// "=" and 32 digits end a line whose digest part is a digest text.
constexpr std::size_t kDigestDigits = 32;
constexpr std::size_t kDigestTail = kDigestDigits + 1;
constexpr std::size_t kDigestBytes = kDigestDigits / 2;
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
// Looked up in a table: every line of a list tests its 32 last units this way.
constexpr auto kDigitValues = [] {
  std::array<signed char, 0x80> values{};
  values.fill(-1);
  for (int k = 0; k < 10; ++k)
    values[static_cast<std::size_t>('0' + k)] = static_cast<signed char>(k);
  for (int k = 0; k < 6; ++k)
    values[static_cast<std::size_t>('A' + k)] = static_cast<signed char>(10 + k);
  return values;
}();

int DigitValue(char16_t unit) {
  return unit < kDigitValues.size() ? kDigitValues[unit] : -1;
}

// The 16 bytes of the digest text that ends line ("=" and 32 digits), into bytes; false
// when the line does not end in one. The digits are read once, for the test and the bytes.
template <typename Unit>
bool DigestAtEnd(std::basic_string_view<Unit> line, char (&bytes)[kDigestBytes]) {
  if (line.size() < kDigestTail || UnitOf(line[line.size() - kDigestTail]) != u'=') return false;
  const Unit* digits = line.data() + (line.size() - kDigestDigits);
  for (std::size_t k = 0; k < kDigestBytes; ++k) {
    const int high = DigitValue(UnitOf(digits[2 * k]));
    const int low = DigitValue(UnitOf(digits[2 * k + 1]));
    if (high < 0 || low < 0) return false;
    bytes[k] = static_cast<char>((high << 4) | low);
  }
  return true;
}

// Writes unit at to, in one to three bytes; returns the end.
char* PutUnit(char* to, char16_t unit) {
  if (unit < 0x80) {
    *to++ = static_cast<char>(unit);
  } else if (unit < 0x800) {
    *to++ = static_cast<char>(0xC0 | (unit >> 6));
    *to++ = static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    *to++ = static_cast<char>(0xE0 | (unit >> 12));
    *to++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *to++ = static_cast<char>(0x80 | (unit & 0x3F));
  }
  return to;
}

// A byte that continues a unit begun before it.
constexpr bool Continues(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The units of packed text that PutUnit alone wrote, whole units only. Runs of ASCII,
// most of any list of paths, are widened in a loop of their own.
void AppendUnits(std::u16string& out, std::string_view packed) {
  const std::size_t base = out.size();
  // Never more units than bytes.
  out.resize(base + packed.size());
  char16_t* to = out.data() + base;
  const auto* from = reinterpret_cast<const unsigned char*>(packed.data());
  const unsigned char* const end = from + packed.size();
  while (from < end) {
    const unsigned char* run = from;
    while (run < end && *run < 0x80) ++run;
    to = std::copy(from, run, to);
    from = run;
    if (from == end) break;
    const unsigned char lead = *from;
    if (lead < 0xE0) {
      *to++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (from[1] & 0x3F));
      from += 2;
    } else {
      *to++ =
          static_cast<char16_t>(((lead & 0x0F) << 12) | ((from[1] & 0x3F) << 6) | (from[2] & 0x3F));
      from += 3;
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

// The text of a line packed into out: one byte a unit while the units are ASCII.
template <typename Unit>
void PackText(std::string& out, std::basic_string_view<Unit> text) {
  if constexpr (sizeof(Unit) == 1) {
    if (AsciiPrefix(text) == text.size()) {
      out.assign(text.data(), text.size());
      return;
    }
  }
  out.resize(3 * text.size());
  char* end = out.data();
  for (const Unit unit : text) end = PutUnit(end, UnitOf(unit));
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// The digest text of a line kept with its digest's 16 bytes: "=" and the 32 digits, at to.
std::u16string_view PutDigestText(char16_t* to, const char* digest) {
  to[0] = u'=';
  for (std::size_t k = 0; k < kDigestBytes; ++k) {
    const auto byte = static_cast<unsigned char>(digest[k]);
    to[1 + 2 * k] = kHexDigits[byte >> 4];
    to[2 + 2 * k] = kHexDigits[byte & 0x0F];
  }
  return std::u16string_view(to, kDigestTail);
}

// Appends the digest text when the line has a digest.
void AppendDigestText(std::u16string& out, const char* digest) {
  if (digest == nullptr) return;
  const std::size_t base = out.size();
  out.resize(base + kDigestTail);
  PutDigestText(out.data() + base, digest);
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
// A packed line: the length of the text it shares with the first line of its group (0 for
// that line itself), then the length of the rest of its text times two, plus one when a
// digest follows; the rest of its text; the digest's 16 bytes. Sharing with the group's
// first line rather than the line before lets a line be read in two pieces, whatever its
// place in the group.

template <typename Unit>
void TLineStore::AppendPacked(std::string& out, std::string& first, std::string& scratch,
                              std::basic_string_view<Unit> line, bool startsGroup) {
  char digestBytes[kDigestBytes];
  const bool digest = DigestAtEnd(line, digestBytes);
  const std::basic_string_view<Unit> text =
      digest ? line.substr(0, line.size() - kDigestTail) : line;
  PackText(scratch, text);
  std::size_t shared = 0;
  if (!startsGroup) {
    shared = CommonPrefix(scratch, first);
    // The shared part ends between units, so that each piece reads as whole units.
    while (shared > 0 && shared < scratch.size() && Continues(scratch[shared])) --shared;
  }
  AppendNumber(out, shared);
  AppendNumber(out, ((scratch.size() - shared) << 1) | (digest ? 1 : 0));
  out.append(scratch, shared);
  if (digest) out.append(digestBytes, kDigestBytes);
  if (startsGroup) std::swap(first, scratch);
}

TLineStore::TPacked TLineStore::Unpack(std::size_t i) const {
  assert(i < Count());
  const std::size_t g = GroupOf(i);
  std::size_t at = FGroups[g].start;
  std::string_view firstText;
  for (std::size_t k = FGroups[g].first;; ++k) {
    const std::size_t shared = ReadNumber(FPacked, at);
    const std::size_t header = ReadNumber(FPacked, at);
    const std::string_view rest(FPacked.data() + at, header >> 1);
    at += rest.size();
    const bool digest = (header & 1) != 0;
    if (k == FGroups[g].first) firstText = rest;
    if (k == i) {
      return TPacked{firstText.substr(0, shared), rest, digest ? FPacked.data() + at : nullptr};
    }
    if (digest) at += kDigestBytes;
  }
}

std::u16string TLineStore::Line(std::size_t i) const {
  const TPacked packed = Unpack(i);
  std::u16string line;
  line.reserve(packed.shared.size() + packed.rest.size() + (packed.digest ? kDigestTail : 0));
  AppendUnits(line, packed.shared);
  AppendUnits(line, packed.rest);
  AppendDigestText(line, packed.digest);
  return line;
}

// ASCII stands for itself in packed text, and every byte of a longer unit is 0x80 or
// above: a unit below 0x80 is found by its byte. The digest text is written out only when
// the part asked for reaches into it.
bool TLineStore::Before(std::size_t i, char16_t unit, std::u16string& out) const {
  assert(unit < 0x80);
  const TPacked line = Unpack(i);
  const char byte = static_cast<char>(unit);
  out.clear();
  if (const std::size_t at = line.shared.find(byte); at != std::string_view::npos) {
    AppendUnits(out, line.shared.substr(0, at));
    return true;
  }
  AppendUnits(out, line.shared);
  if (const std::size_t at = line.rest.find(byte); at != std::string_view::npos) {
    AppendUnits(out, line.rest.substr(0, at));
    return true;
  }
  AppendUnits(out, line.rest);
  if (line.digest != nullptr) {
    char16_t tail[kDigestTail];
    const std::u16string_view digestText = PutDigestText(tail, line.digest);
    if (const std::size_t at = digestText.find(unit); at != std::u16string_view::npos) {
      out.append(digestText.substr(0, at));
      return true;
    }
  }
  out.clear();
  return false;
}

bool TLineStore::After(std::size_t i, char16_t unit, std::u16string& out) const {
  assert(unit < 0x80);
  const TPacked line = Unpack(i);
  const char byte = static_cast<char>(unit);
  out.clear();
  if (const std::size_t at = line.shared.find(byte); at != std::string_view::npos) {
    AppendUnits(out, line.shared.substr(at + 1));
    AppendUnits(out, line.rest);
    AppendDigestText(out, line.digest);
    return true;
  }
  if (const std::size_t at = line.rest.find(byte); at != std::string_view::npos) {
    AppendUnits(out, line.rest.substr(at + 1));
    AppendDigestText(out, line.digest);
    return true;
  }
  if (line.digest != nullptr) {
    char16_t tail[kDigestTail];
    const std::u16string_view digestText = PutDigestText(tail, line.digest);
    if (const std::size_t at = digestText.find(unit); at != std::u16string_view::npos) {
      out.assign(digestText.substr(at + 1));
      return true;
    }
  }
  return false;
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
  std::string first;
  std::string scratch;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    AppendPacked(packed, first, scratch, std::u16string_view(lines[k]), k == 0);
  }
  const std::size_t start = FGroups[g].start;
  const std::size_t length = GroupEnd(g) - start;
  FPacked.replace(start, length, packed);
  for (std::size_t k = g + 1; k < FGroups.size(); ++k) {
    FGroups[k].start = FGroups[k].start - length + packed.size();
  }
  if (lines.empty()) FGroups.erase(FGroups.begin() + static_cast<std::ptrdiff_t>(g));
  RememberLastGroup();
}

void TLineStore::RememberLastGroup() {
  FLastFirst.clear();
  if (FCount == 0) return;
  FLastFirst = Unpack(FGroups.back().first).rest;
}

// --- Changes ---

void TLineStore::Reserve(std::size_t lines, std::size_t bytes) {
  FGroups.reserve(lines / kLinesPerGroup + 1);
  FPacked.reserve(bytes);
}

template <typename Unit>
void TLineStore::AddLine(std::basic_string_view<Unit> line) {
  const bool startsGroup = FGroups.empty() || LinesIn(FGroups.size() - 1) == kLinesPerGroup;
  if (startsGroup) FGroups.push_back(TGroup{FPacked.size(), FCount});
  AppendPacked(FPacked, FLastFirst, FScratch, line, startsGroup);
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
