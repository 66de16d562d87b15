// CPUID and XGETBV (Intel SDM vol. 1, 13.2 and 14.3; vol. 2, CPUID): an instruction set
// needs its CPUID bit, and the operating system must have enabled every register state
// it touches in XCR0, which XGETBV reads once CPUID reports OSXSAVE.

#include "CpuFeatures.h"

#if defined(TRESSIK_MD5_X86_KERNELS)
#include <cpuid.h>

#include <cstdint>
#endif

namespace tressik::md5lanes {

#if defined(TRESSIK_MD5_X86_KERNELS)

namespace {

// XCR0 bits: SSE (XMM) 1, AVX (upper YMM) 2, opmask 5, ZMM_Hi256 6, Hi16_ZMM 7.
constexpr uint64_t kYmmState = (1u << 1) | (1u << 2);
constexpr uint64_t kZmmState = kYmmState | (1u << 5) | (1u << 6) | (1u << 7);

uint64_t EnabledRegisterState() {
  uint32_t low = 0, high = 0;
  // XGETBV with ECX = 0 reads XCR0; spelled as bytes so that no -mxsave is needed.
  asm volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return uint64_t{high} << 32 | low;
}

}  // namespace

TCpuFeatures DetectCpuFeatures() {
  TCpuFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  const bool osxsave = (ecx >> 27) & 1u;
  const bool avx = (ecx >> 28) & 1u;
  if (!osxsave || !avx) return features;
  const uint64_t state = EnabledRegisterState();
  if (__get_cpuid_max(0, nullptr) < 7) return features;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const bool avx2 = (ebx >> 5) & 1u;
  const bool avx512f = (ebx >> 16) & 1u;
  features.avx2 = avx2 && (state & kYmmState) == kYmmState;
  // The AVX-512 kernel also runs the AVX2 transposition.
  features.avx512f = features.avx2 && avx512f && (state & kZmmState) == kZmmState;
  return features;
}

#else

// No vector kernels are built for other processor families.
TCpuFeatures DetectCpuFeatures() {
  return {};
}

#endif

}  // namespace tressik::md5lanes
