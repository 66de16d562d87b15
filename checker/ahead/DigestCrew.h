#pragma once
// How many threads digest ahead of the reporting, and how far ahead they may go, on a
// machine with a given number of processors.

#include <cstddef>

namespace tressik {

struct TDigestCrew {
  // Threads that digest besides the reporting one, which digests too: one per processor
  // in all, working always.
  unsigned workers = 0;
  // Threads that digest only while files come from the disk: a thread that waits for the
  // disk leaves its processor to another, and the disk serves several reads at once faster
  // than one after the other. On cached files more threads than processors only take
  // turns, which costs more than it gains, so these sleep then. Spares and workers
  // together keep a fixed number of reads in flight (more only where there are more
  // processors), which also bounds the buffers in use. Beside workers in lanes, every lane
  // counts as a read in flight: spares make up only what the lanes lack.
  unsigned spares = 0;
  // Entries handed out at most beyond the one being reported.
  int window = 1;
  // Files each worker digests at once in the lanes of an MD5 kernel; 0: one at a time.
  std::size_t lanes = 0;
};

// With fewer than 2 processors nobody digests ahead: no workers, no spares, a window of 1.
// kernelLanes: the lanes of the kernel the workers digest in (TMd5Lanes::LaneCount); with
// none, each digests one file at a time.
TDigestCrew DigestCrewFor(unsigned processors, std::size_t kernelLanes = 0);

}  // namespace tressik
