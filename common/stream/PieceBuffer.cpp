/*
 * Allocates raw memory on a 64-byte boundary and frees it with the same alignment, as aligned
 * operator new requires.
 */
#include "PieceBuffer.h"

#include <new>

namespace tressik {

namespace {

constexpr std::align_val_t kLineAlignment{64};

}  // namespace

TPieceBuffer::TPieceBuffer(std::size_t size)
    : FBytes(static_cast<uint8_t*>(::operator new(size == 0 ? 1 : size, kLineAlignment))),
      FSize(size) {}

void TPieceBuffer::TRelease::operator()(uint8_t* bytes) const {
  ::operator delete(bytes, kLineAlignment);
}

}  // namespace tressik
