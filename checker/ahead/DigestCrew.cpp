#include "DigestCrew.h"

namespace tressik {

namespace {

// Entries in flight per digesting thread: enough that no thread runs dry while the
// reporting catches up, few enough that an early end leaves little digested for nothing.
constexpr int kEntriesPerThread = 4;

// Reads kept in flight on a cold disk: beyond that this kind of disk answers no faster,
// and each thread costs its switches and, with a large file, its buffers.
constexpr unsigned kReadsInFlightOnDisk = 8;

}  // namespace

TDigestCrew DigestCrewFor(unsigned processors) {
  TDigestCrew crew;
  if (processors < 2) return crew;
  crew.workers = processors - 1;
  // Spares make up the digesting threads to the reads wanted in flight; a machine with as
  // many processors has them already.
  if (processors < kReadsInFlightOnDisk) crew.spares = kReadsInFlightOnDisk - processors;
  crew.window = static_cast<int>(crew.workers + crew.spares + 1) * kEntriesPerThread;
  return crew;
}

}  // namespace tressik
