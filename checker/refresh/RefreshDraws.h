#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"
#include "RefreshRandom.h"

namespace tressik {

// The entries a refresh draws, drawn before the walk: which they are depends only on the
// refresh count, the list's length and the generator's seed, never on what the walk
// finds. So the walk keeps the file that the digest of a drawn entry read (Keep), and no
// other: a list of a million entries costs the few files drawn, not one per entry.
class TRefreshDraws {
 public:
  // For a list of entryCount entries: the count from the switch named by "r" among args
  // (the arguments after the program's name), the seed read once from readSeed, also when
  // nothing is drawn.
  TRefreshDraws(int entryCount, const std::vector<std::u16string>& args,
                const std::function<uint32_t()>& readSeed = platform::HighResolutionCounter);

  // Whether the refresh draws entry index (once or more).
  bool Drawn(int index) const;
  // The file the digest of entry index read, for an entry that is drawn.
  void Keep(int index, const platform::FileId& file);
  // That file; nothing for an entry whose file was not kept.
  std::optional<platform::FileId> KeptFile(int index) const;

  int EntryCount() const { return FEntryCount; }
  // The draws in the order they are made, each an index from 0 to EntryCount() - 2.
  template <typename OnDraw>
  void ForEachDraw(OnDraw&& onDraw) const {
    TRefreshRandom random(FSeed);
    for (int32_t i = 0; i < FDraws; ++i) onDraw(static_cast<int>(random.Next(FRange)));
  }

 private:
  std::optional<std::size_t> SlotOf(int index) const;

  int FEntryCount;
  uint32_t FSeed;
  int32_t FDraws;
  uint32_t FRange;
  std::vector<uint32_t> FDrawn;  // every index drawn, once, in ascending order
  std::vector<std::optional<platform::FileId>> FFiles;  // the file kept for each of FDrawn
};

}  // namespace tressik
