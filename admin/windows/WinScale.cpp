/*
 * Converts lengths between 96 dpi and the window's dpi; rectangles go edge by edge, so places that
 * share an edge in the design share it in pixels.
 */
#include "WinScale.h"

#include <cstdint>

namespace tressik::admin {

namespace {

int MulDivRounded(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  // Halves round away from zero: 3 at 144 dpi is (432 + 48) / 96 = 5, and -3 gives -5.
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

int ScaleEdge(int edge, int designTotal, int pixelTotal, unsigned dpi) {
  // An edge exactly in the middle counts from the left or top. Edge 390 of 400 at 144 dpi, 601
  // pixels wide, lands on 601 - 15 = 586.
  if (2 * edge <= designTotal) return Scale(edge, dpi);
  return pixelTotal - Scale(designTotal - edge, dpi);
}

}  // namespace

int Scale(int length, unsigned dpi) {
  return MulDivRounded(length, static_cast<int>(dpi), kDesignDpi);
}

TLayoutSize DesignSize(TLayoutSize pixels, unsigned dpi) {
  return TLayoutSize{MulDivRounded(pixels.width, kDesignDpi, static_cast<int>(dpi)),
                     MulDivRounded(pixels.height, kDesignDpi, static_cast<int>(dpi))};
}

TPixelRect ToPixels(const TLayoutRect& place, TLayoutSize design, TLayoutSize pixels,
                    unsigned dpi) {
  return TPixelRect{ScaleEdge(place.left, design.width, pixels.width, dpi),
                    ScaleEdge(place.top, design.height, pixels.height, dpi),
                    ScaleEdge(place.RightEnd(), design.width, pixels.width, dpi),
                    ScaleEdge(place.top + place.height, design.height, pixels.height, dpi)};
}

}  // namespace tressik::admin
