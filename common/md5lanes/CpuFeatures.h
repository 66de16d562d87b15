#pragma once
// What the processor can run and the operating system keeps across thread switches: an
// instruction set is usable only when CPUID lists it and XCR0 shows that the system
// saves the registers it uses.

namespace tressik::md5lanes {

struct TCpuFeatures {
  bool avx2 = false;
  bool avx512f = false;
};

// Read once per call; cheap enough for a start-up decision.
TCpuFeatures DetectCpuFeatures();

}  // namespace tressik::md5lanes
