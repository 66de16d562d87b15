#pragma once
// Lines of text kept back to back in one buffer, with the end of each: a hash list of
// thousands of paths costs its characters and one offset per line, not a string object
// and a block of the heap for every line. As long as no code unit is above U+00FF, as in
// most lists of paths, each unit is kept in one byte; the first wider one widens the whole
// store to 16 bits a unit. Either way the lines read back exactly as they were added.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tressik {

class TLineStore {
 public:
  std::size_t Count() const { return FEnds.size(); }
  // Every operation on line i needs i < Count() (checked by assert in checked builds).
  std::u16string Line(std::size_t i) const;
  // Units from to from + count of line i (fewer at its end); from must lie in the line.
  std::u16string Part(std::size_t i, std::size_t from, std::size_t count) const;
  // Position of the first unit in line i, or npos.
  std::size_t Find(std::size_t i, char16_t unit) const;

  // Room for this many lines and code units in all, so that a load never copies.
  void Reserve(std::size_t lines, std::size_t units);
  void Add(std::u16string_view line);
  // A line whose every code unit is below U+0100, given a byte a unit (Latin-1).
  void AddLatin1(std::string_view line);
  // Every line of other; other may be this store.
  void AddAll(const TLineStore& other);
  void Replace(std::size_t i, std::u16string_view line);
  void Erase(std::size_t i);

 private:
  std::size_t StartOf(std::size_t i) const { return i == 0 ? 0 : FEnds[i - 1]; }
  // Makes the text 16 bits a unit when line does not fit in one byte a unit.
  void Admit(std::u16string_view line);

  bool FNarrow = true;
  std::string FNarrowText;         // while FNarrow: each unit as one byte
  std::u16string FWideText;        // afterwards
  std::vector<std::size_t> FEnds;  // in units, the same in either form
};

}  // namespace tressik
