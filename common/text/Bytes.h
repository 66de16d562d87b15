#pragma once

#include <cstdint>
#include <vector>

namespace tressik {

// A growable array of unsigned 8-bit values: digests and the bytes of encoded text.
using TBytes = std::vector<uint8_t>;

}  // namespace tressik
