#pragma once
// The MD5 kernel the run digests in: the best one the processor and the operating system
// support, or the one the TRESSIK_MD5_KERNEL environment variable forces (scalar, avx2 or
// avx512) for tests and benchmarks.

#include "Md5Kernel.h"

namespace tressik {

// Raises EArgumentException "TRESSIK_MD5_KERNEL=<name>: <why>" when the variable names
// no kernel, or one this processor or operating system lacks.
TMd5Kernel ChosenMd5Kernel();

}  // namespace tressik
