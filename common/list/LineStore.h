#pragma once
// Lines of text kept packed in one buffer: a hash list of a million paths costs a few
// bytes an entry beyond what its paths differ by, not a string object, a block of the
// heap and every character of every line.
//
// - Each code unit is kept in one to three bytes, as UTF-8 writes a character of 16 bits
//   (a unit below U+0080 in one byte), each unit on its own, so every sequence of units,
//   lone surrogates included, reads back exactly.
// - Lines stand in groups of up to kLinesPerGroup. Within a group each line keeps only what
//   follows the part it shares with the group's first line: the paths of one folder are
//   kept once a group, not once a line.
// - A line that ends in "=" and 32 uppercase hexadecimal digits, the form every digest
//   text takes, keeps those digits as their 16 bytes.
// A line is read by unpacking its group up to it; a change rewrites its group alone.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tressik {

class TLineStore {
 public:
  std::size_t Count() const { return FCount; }
  // Every operation on line i needs i < Count() (checked by assert in checked builds).
  std::u16string Line(std::size_t i) const;
  // Units from to from + count of line i (fewer at its end); from must lie in the line.
  std::u16string Part(std::size_t i, std::size_t from, std::size_t count) const;
  // Position of the first unit in line i, or npos.
  std::size_t Find(std::size_t i, char16_t unit) const;
  // The units of line i before its first unit (an ASCII one), into out in place of what it
  // held, so that a caller reading line after line reuses its room; false, with out empty,
  // when the line holds no such unit. Only the part asked for is unpacked.
  bool Before(std::size_t i, char16_t unit, std::u16string& out) const;
  // The same for the units after it.
  bool After(std::size_t i, char16_t unit, std::u16string& out) const;

  // Room for this many lines and about this many bytes of packed text, so that a load
  // never copies.
  void Reserve(std::size_t lines, std::size_t bytes);
  void Add(std::u16string_view line);
  // A line whose every code unit is below U+0100, given a byte a unit (Latin-1).
  void AddLatin1(std::string_view line);
  // Every line of other; other may be this store.
  void AddAll(const TLineStore& other);
  void Replace(std::size_t i, std::u16string_view line);
  void Erase(std::size_t i);

  static constexpr std::size_t kLinesPerGroup = 16;

 private:
  // A group's packed lines start at start in FPacked; its first line is line first.
  struct TGroup {
    std::size_t start;
    std::size_t first;
  };
  // One line as kept, in place: its text in two pieces (what it shares with its group's
  // first line, and the rest), and its digest's 16 bytes, if any.
  struct TPacked {
    std::string_view shared;
    std::string_view rest;
    const char* digest;
  };

  std::size_t GroupOf(std::size_t i) const;
  std::size_t GroupEnd(std::size_t g) const;
  std::size_t LinesIn(std::size_t g) const;
  // Line i, its group read from the start up to it.
  TPacked Unpack(std::size_t i) const;
  // Every line of group g, unpacked to its units.
  std::vector<std::u16string> GroupLines(std::size_t g) const;
  // Writes lines as group g in place of its bytes; the groups after it move.
  void RewriteGroup(std::size_t g, const std::vector<std::u16string>& lines);
  // Appends line to out, packed: sharing what it can with first (the packed text of its
  // group's first line), or, when it starts a group, as the text that becomes first.
  // scratch: room to pack in, reused from line to line.
  template <typename Unit>
  static void AppendPacked(std::string& out, std::string& first, std::string& scratch,
                           std::basic_string_view<Unit> line, bool startsGroup);
  template <typename Unit>
  void AddLine(std::basic_string_view<Unit> line);
  // The packed text of the last group's first line, for the lines added after it.
  void RememberLastGroup();

  std::string FPacked;
  std::vector<TGroup> FGroups;
  std::size_t FCount = 0;
  std::string FLastFirst;  // the packed text of the last group's first line
  std::string FScratch;    // room to pack a line added
};

}  // namespace tressik
