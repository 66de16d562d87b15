#pragma once
// How many threads digest ahead of the reporting, and how far ahead they may go, on a
// machine with a given number of processors.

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
  // processors), which also bounds the buffers in use.
  unsigned spares = 0;
  // Entries handed out at most beyond the one being reported.
  int window = 1;
};

// With fewer than 2 processors nobody digests ahead: no workers, no spares, a window of 1.
TDigestCrew DigestCrewFor(unsigned processors);

}  // namespace tressik
