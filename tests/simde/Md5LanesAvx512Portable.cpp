// common/md5lanes/Md5LanesAvx512.cpp as it is, with its AVX-512F intrinsics and vector
// types taken from SIMDe, which implements each one in portable code with Intel's
// semantics; compiled without AVX-512 enabled, so that no AVX-512 instruction is emitted
// and the kernel's own intrinsic calls (operand order, immediates, which half an
// insertion fills) run on a processor without it. The AVX2 transposition stays native.
//
// The compiler's <immintrin.h> declares __m512i and __mmask16 itself whatever the target,
// so SIMDe's aliases of the types (SIMDE_ENABLE_NATIVE_ALIASES) would declare them twice:
// only the AVX-512F function aliases are enabled, and the two type names the kernel uses
// are mapped to SIMDe's by macro once the compiler's header has been read.

#include <immintrin.h>

#define SIMDE_X86_AVX512F_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#define __m512i simde__m512i
#define __mmask16 simde__mmask16

#include "Md5LanesAvx512Portable.h"

// The kernel's two entry points under the names above (its declarations in
// Md5LaneKernels.h are renamed alike), so they stand beside the library's own.
#define CompressAvx512x1 CompressAvx512PortableX1
#define CompressAvx512x2 CompressAvx512PortableX2

#include "Md5LanesAvx512.cpp"
