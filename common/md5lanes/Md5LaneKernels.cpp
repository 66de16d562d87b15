// The kernels built for this processor family. The default of each kernel is the
// interleaving that measured fastest (bench/md5_lanes_bench.cpp, with g++ and clang++):
// three scalar chains, three AVX2 registers; two AVX-512 registers, as measured on
// processors that have them.

#include "Md5LaneKernels.h"

#include <stdexcept>

namespace tressik::md5lanes {

namespace {

constexpr TLaneKernelVariant kVariants[] = {
    {"scalar x3", TMd5Kernel::Scalar, 3, CompressScalar3, 1},
#if defined(TRESSIK_MD5_X86_KERNELS)
    {"avx2 x3", TMd5Kernel::Avx2, 24, CompressAvx2x3, 3},
    {"avx512 x2", TMd5Kernel::Avx512, 32, CompressAvx512x2, 1},
#endif
    {"scalar x1", TMd5Kernel::Scalar, 1, CompressScalar1, 0},
    {"scalar x2", TMd5Kernel::Scalar, 2, CompressScalar2, 1},
    {"scalar x4", TMd5Kernel::Scalar, 4, CompressScalar4, 1},
#if defined(TRESSIK_MD5_X86_KERNELS)
    {"avx2 x1", TMd5Kernel::Avx2, 8, CompressAvx2x1, 1},
    {"avx2 x2", TMd5Kernel::Avx2, 16, CompressAvx2x2, 2},
    {"avx2 x2 gather", TMd5Kernel::Avx2, 16, CompressAvx2x2Gather, 2},
    {"avx512 x1", TMd5Kernel::Avx512, 16, CompressAvx512x1, 1},
#endif
};

// A call of 16 KiB per lane takes 57 us in AVX2's three registers (24 lanes), 48 us in two
// (16) and 40 us in one (8) (bench/md5_lanes_bench.cpp); below 4 lanes the scalar chains
// are faster still (TLaneKernelVariant::fewLanes).
#if defined(TRESSIK_MD5_X86_KERNELS)
constexpr TNarrowerLaneKernel kNarrowerAvx2[] = {{8, CompressAvx2x1}, {16, CompressAvx2x2}};
constexpr TNarrowerLaneKernel kNarrowerAvx512[] = {{16, CompressAvx512x1}};
#endif

}  // namespace

std::span<const TNarrowerLaneKernel> NarrowerLaneKernels(TMd5Kernel kernel) {
#if defined(TRESSIK_MD5_X86_KERNELS)
  if (kernel == TMd5Kernel::Avx2) return kNarrowerAvx2;
  if (kernel == TMd5Kernel::Avx512) return kNarrowerAvx512;
#else
  (void)kernel;
#endif
  return {};
}

std::span<const TLaneKernelVariant> LaneKernelVariants() {
  return kVariants;
}

const TLaneKernelVariant& DefaultLaneKernel(TMd5Kernel kernel) {
  for (const auto& variant : kVariants) {
    if (variant.kernel == kernel) return variant;
  }
  throw std::logic_error("no MD5 lane kernel built for this kernel");
}

}  // namespace tressik::md5lanes
