#pragma once
// The lane kernels as plain functions, one per instruction set and interleaving, and the
// table the lanes and the benchmark pick them from.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Md5Kernel.h"

namespace tressik::md5lanes {

// The most lanes any kernel digests at once.
inline constexpr std::size_t kMaxLanes = 32;
inline constexpr std::size_t kBlockSize = 64;

// The chaining states of all lanes, word by word: rows[0][lane] is lane's A, rows[3][lane]
// its D. A kernel reads and writes the first `lanes` columns.
using TStateRows = uint32_t[4][kMaxLanes];

// Absorbs blockCount consecutive 64-byte blocks from blocks[lane] into the state of every
// lane whose bit is set in active; the other lanes' states are left as they are and their
// pointers are not read.
using TLaneKernel = void (*)(TStateRows& rows, const uint8_t* const* blocks, uint32_t active,
                             std::size_t blockCount);

struct TLaneKernelVariant {
  const char* name;
  TMd5Kernel kernel;
  std::size_t lanes;
  TLaneKernel compress;
  // With at most this many lanes active, independent scalar chains digest them faster
  // than the whole vectors would (one lane: one chain; two or three: three chains). The
  // lanes use it for the last long message of a set, and for any lone one.
  std::size_t fewLanes;
};

// Every variant built for this processor family, the default of each kernel first.
std::span<const TLaneKernelVariant> LaneKernelVariants();
// The variant the lanes use for the kernel.
const TLaneKernelVariant& DefaultLaneKernel(TMd5Kernel kernel);

// A narrower interleaving of the same instructions, for fewer active lanes than the
// default's width: a call costs about what its width costs, whatever the lanes active, so
// the lanes at the end of a set, left with long messages, go faster in fewer registers.
struct TNarrowerLaneKernel {
  std::size_t lanes;
  TLaneKernel compress;
};
// The kernel's narrower interleavings, narrowest first; none for the scalar kernel.
std::span<const TNarrowerLaneKernel> NarrowerLaneKernels(TMd5Kernel kernel);

// One or more independent chains stepped together in general-purpose registers.
void CompressScalar1(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressScalar2(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressScalar3(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressScalar4(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);

// x86-64 only (built where TRESSIK_MD5_X86_KERNELS is defined).
// 8 lanes per register; 1, 2 or 3 registers interleaved. The message words are
// transposed from whole-block loads, or (for comparison) gathered word by word.
void CompressAvx2x1(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressAvx2x2(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressAvx2x3(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressAvx2x2Gather(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
// 16 lanes per register; 1 or 2 registers interleaved.
void CompressAvx512x1(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressAvx512x2(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);

}  // namespace tressik::md5lanes
