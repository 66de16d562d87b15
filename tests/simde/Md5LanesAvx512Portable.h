#pragma once
// The AVX-512 lane kernel's own source, compiled once more against SIMDe's portable
// AVX-512F (Md5LanesAvx512Portable.cpp), under names of its own beside the library's.

#include <cstddef>
#include <cstdint>

#include "Md5LaneKernels.h"

namespace tressik::md5lanes {

void CompressAvx512PortableX1(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);
void CompressAvx512PortableX2(TStateRows&, const uint8_t* const*, uint32_t, std::size_t);

}  // namespace tressik::md5lanes
