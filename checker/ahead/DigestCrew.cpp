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

// Entries handed out per lane. The reporting waits on the earliest entry not yet done,
// and a large one goes through its lane no faster than the others go through theirs: a
// 32 MiB file keeps the window from moving on while every other lane digests as much, and
// on files of a few MiB on average that is several entries per lane. With 2 the lanes ran
// half empty on a set of mixed sizes (11 of 24 active per AVX2 kernel call); with 8 they
// run full but for the list's end (21 of 24). On two processors that is a window of 412
// entries with AVX2, 540 with AVX-512 and 76 with the scalar kernel.
constexpr int kEntriesPerLane = 8;

// The window's bound whatever the machine: a mismatch early in a long list opens at most
// this many later files, however many processors share the lanes.
constexpr int kMostEntriesAhead = 2048;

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
  crew.window =
      std::min(kMostEntriesAhead, static_cast<int>(crew.workers * crew.lanes) * kEntriesPerLane +
                                      static_cast<int>(crew.spares + 1) * kEntriesPerThread);
  // Lanes keep their own reads in flight: a lane whose piece is not in memory has it asked
  // of the disk without waiting while the others are digested, and a thread waits only
  // when all its lanes do. So each lane counts as a read in flight, and spares make up
  // only what the lanes lack: a spare reads one file at a time, waiting on each, and takes
  // turns on the processors with the workers.
  const std::size_t laneReads = crew.workers * crew.lanes;
  crew.spares = laneReads < kReadsInFlightOnDisk
                    ? kReadsInFlightOnDisk - static_cast<unsigned>(laneReads)
                    : 0;
  return crew;
}

}  // namespace tressik
