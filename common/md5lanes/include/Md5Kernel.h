#pragma once
// Which MD5 kernel digests the lanes: the plain one that every processor runs, or one that
// holds a state word of 8 (AVX2) or 16 (AVX-512) messages in each vector register. The
// best one is picked from what the processor and the operating system support; a name
// given from outside (the TRESSIK_MD5_KERNEL variable, read by the program) forces one
// for tests and benchmarks.

#include <optional>
#include <string>
#include <string_view>

namespace tressik {

enum class TMd5Kernel { Scalar, Avx2, Avx512 };

// "scalar", "avx2", "avx512": the names a forced choice is given by.
std::string_view Md5KernelName(TMd5Kernel kernel);

// True when the processor has the kernel's instructions and the operating system saves
// the registers it uses across thread switches. The scalar kernel is always available.
bool Md5KernelAvailable(TMd5Kernel kernel);

// The fastest available kernel.
TMd5Kernel BestMd5Kernel();

// The kernel to use, or why there is none: an unknown name, or a kernel this processor
// or operating system lacks.
struct TMd5KernelChoice {
  std::optional<TMd5Kernel> kernel;
  std::string error;
};

// forced is the variable's value; no value (nullptr) or an empty one picks the best kernel.
TMd5KernelChoice ChooseMd5Kernel(const char* forced);

}  // namespace tressik
