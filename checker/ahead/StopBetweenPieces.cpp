#include "StopBetweenPieces.h"

namespace tressik {

TStopBetweenPieces::TStopBetweenPieces(TStream& file, std::unique_ptr<TStream> through, TStop stop)
    : FThrough(std::move(through)), FSource(FThrough ? *FThrough : file), FStop(std::move(stop)) {}

void TStopBetweenPieces::StopIfAsked() const {
  if (FStop()) throw TDigestStopped{};
}

int64_t TStopBetweenPieces::Read(void* buffer, int64_t count) {
  StopIfAsked();
  return FSource.Read(buffer, count);
}

const uint8_t* TStopBetweenPieces::ViewBuffer(int64_t count) {
  StopIfAsked();
  return FSource.ViewBuffer(count);
}

}  // namespace tressik
