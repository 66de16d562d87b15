/*
 * Turns an optional forced name into the MD5 kernel to run. With no name, the widest kernel that
 * the processor and operating system support is taken, and scalar when neither vector kernel is. A
 * forced kernel that is unknown or cannot run gives an error text and no kernel, so another one
 * never silently takes its place.
 */
#include "Md5Kernel.h"

#include "CpuFeatures.h"

namespace tressik {

namespace {

constexpr TMd5Kernel kKernels[] = {TMd5Kernel::Scalar, TMd5Kernel::Avx2, TMd5Kernel::Avx512};

}  // namespace

std::string_view Md5KernelName(TMd5Kernel kernel) {
  switch (kernel) {
    case TMd5Kernel::Scalar:
      return "scalar";
    case TMd5Kernel::Avx2:
      return "avx2";
    case TMd5Kernel::Avx512:
      return "avx512";
  }
  return "scalar";
}

bool Md5KernelAvailable(TMd5Kernel kernel) {
  const md5lanes::TCpuFeatures features = md5lanes::DetectCpuFeatures();
  switch (kernel) {
    case TMd5Kernel::Scalar:
      return true;
    case TMd5Kernel::Avx2:
      return features.avx2;
    case TMd5Kernel::Avx512:
      return features.avx512f;
  }
  return false;
}

TMd5Kernel BestMd5Kernel() {
  // Widest first: where avx512f is set, avx2 is set too, so the reverse order would never reach
  // AVX-512.
  if (Md5KernelAvailable(TMd5Kernel::Avx512)) return TMd5Kernel::Avx512;
  if (Md5KernelAvailable(TMd5Kernel::Avx2)) return TMd5Kernel::Avx2;
  return TMd5Kernel::Scalar;
}

TMd5KernelChoice ChooseMd5Kernel(const char* forced) {
  if (forced == nullptr || *forced == '\0') return {BestMd5Kernel(), {}};
  const std::string_view name = forced;
  for (const TMd5Kernel kernel : kKernels) {
    // The match is exact, case included: "AVX2" falls through to the unknown-kernel error.
    if (name != Md5KernelName(kernel)) continue;
    if (Md5KernelAvailable(kernel)) return {kernel, {}};
    return {std::nullopt, "TRESSIK_MD5_KERNEL=" + std::string(name) +
                              ": this processor or operating system does not support the " +
                              std::string(name) + " kernel"};
  }
  return {std::nullopt, "TRESSIK_MD5_KERNEL=" + std::string(name) +
                            ": unknown MD5 kernel (scalar, avx2 or avx512)"};
}

}  // namespace tressik
