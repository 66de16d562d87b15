#include "DigestCrew.h"

#include <algorithm>

namespace tressik {

namespace {

// Entries in flight per digesting thread: enough that no thread runs dry while the
// reporting catches up, few enough that an early end leaves little digested for nothing.
constexpr int kEntriesPerThread = 4;

// Reads kept in flight on a cold disk: beyond that this kind of disk answers no faster,
// and each thread costs its switches and, with a large file, its buffers.
constexpr unsigned kReadsInFlightOnDisk = 8;

// Files the lanes of all workers hold open at once, at most: far below the smallest limit
// of open files a process is given, beside the files everyone else holds.
constexpr std::size_t kLaneFilesOpen = 384;

// Entries handed out per lane: a lane that ends its file finds the next one waiting even
// while a large file early in the window keeps the reporting from moving on.
constexpr int kEntriesPerLane = 2;

}  // namespace

TDigestCrew DigestCrewFor(unsigned processors, std::size_t kernelLanes) {
  TDigestCrew crew;
  if (processors < 2) return crew;
  // Spares make up the digesting threads to the reads wanted in flight; a machine with as
  // many processors has them already.
  if (processors < kReadsInFlightOnDisk) crew.spares = kReadsInFlightOnDisk - processors;
  if (kernelLanes == 0) {
    crew.workers = processors - 1;
    crew.window = static_cast<int>(crew.workers + crew.spares + 1) * kEntriesPerThread;
    return crew;
  }
  // Workers in lanes digest several times faster than the reporting thread does one file
  // at a time, so it only reports, and there is a worker on every processor.
  crew.workers = processors;
  crew.lanes = std::max<std::size_t>(1, std::min(kernelLanes, kLaneFilesOpen / crew.workers));
  crew.window = static_cast<int>(crew.workers * crew.lanes) * kEntriesPerLane +
                static_cast<int>(crew.spares + 1) * kEntriesPerThread;
  // Lanes keep their own reads in flight: a lane whose piece is not in memory has it asked
  // of the disk without waiting while the others are digested, and a thread waits only
  // when all its lanes do. So each lane counts as a read in flight, and spares make up
  // only what the lanes lack: a spare reads one file at a time, waiting on each, and takes
  // turns on the processors with the workers. The window keeps the spares' share: a lane
  // that ends its file finds the next one handed out.
  const std::size_t laneReads = crew.workers * crew.lanes;
  crew.spares = laneReads < kReadsInFlightOnDisk
                    ? kReadsInFlightOnDisk - static_cast<unsigned>(laneReads)
                    : 0;
  return crew;
}

}  // namespace tressik
