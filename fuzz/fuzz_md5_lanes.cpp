// Messages fed to the MD5 lanes in random pieces, lanes finished, abandoned and restarted
// in random order, with every kernel the processor has. Property: every finished lane's
// digest is the scalar class's digest of exactly the bytes that lane was given since it
// started.
//
// Input: byte 0 picks the kernel; then pairs (action and lane, size). The pieces are taken
// from the input itself, so they stay in place until the lanes have absorbed them.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "HashMessageDigest.h"
#include "Md5Lanes.h"

using namespace tressik;

namespace {

void ExpectClassDigest(const TMd5Lanes& lanes, std::size_t lane, const TBytes& message) {
  THashMessageDigest5 md5;
  const TBytes expected = md5.HashBytes(message);
  const TMd5Digest digest = lanes.Digest(lane);
  if (!std::equal(digest.begin(), digest.end(), expected.begin(), expected.end())) abort();
}

// Lets Compress absorb the lane's waiting blocks (the others move on too).
void Drain(TMd5Lanes& lanes, std::size_t lane) {
  while (lanes.Waiting(lane)) lanes.Compress();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<TMd5Kernel> kernels;
  for (const TMd5Kernel kernel : {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512}) {
    if (Md5KernelAvailable(kernel)) kernels.push_back(kernel);
  }
  TMd5Lanes lanes(kernels[data[0] % kernels.size()]);
  std::vector<TBytes> messages(lanes.LaneCount());
  auto finishedLanesMatch = [&] {
    for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
      if (lanes.State(lane) != TMd5Lanes::TLaneState::Done) continue;
      ExpectClassDigest(lanes, lane, messages[lane]);
      lanes.Abandon(lane);
    }
  };
  std::size_t cursor = 0;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    const std::size_t lane = data[i] % lanes.LaneCount();
    const int action = (data[i] / lanes.LaneCount()) % 4;
    if (action == 3) {
      lanes.Abandon(lane);
      continue;
    }
    if (action == 2) {
      lanes.Compress();
      finishedLanesMatch();
      continue;
    }
    Drain(lanes, lane);
    finishedLanesMatch();
    if (lanes.State(lane) != TMd5Lanes::TLaneState::Open) {
      lanes.Start(lane);
      messages[lane].clear();
    }
    if (action == 1) {
      lanes.Finish(lane);
      continue;
    }
    // A piece of 0 to 765 bytes from the input, starting where the last one ended.
    cursor %= size;
    const std::size_t length = std::min<std::size_t>(3u * data[i + 1], size - cursor);
    lanes.Update(lane, data + cursor, length);
    messages[lane].insert(messages[lane].end(), data + cursor, data + cursor + length);
    cursor += length;
  }
  for (std::size_t lane = 0; lane < lanes.LaneCount(); ++lane) {
    Drain(lanes, lane);
    if (lanes.State(lane) == TMd5Lanes::TLaneState::Open) lanes.Finish(lane);
  }
  lanes.CompressAll();
  finishedLanesMatch();
  return 0;
}
