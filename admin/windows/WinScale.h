#pragma once
// The layout's arithmetic at the window's DPI: the places are given at 96 dpi, and the
// window scales them to its screen. Plain numbers, so that every DPI can be checked
// without a window.

#include "FormLayout.h"

namespace tressik::admin {

inline constexpr int kDesignDpi = 96;

// A length at 96 dpi, at dpi (rounded to the nearest pixel, as MulDiv does).
int Scale(int length, unsigned dpi);
// The client size at 96 dpi of a client area of pixels at dpi.
TLayoutSize DesignSize(TLayoutSize pixels, unsigned dpi);

struct TPixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TPixelRect&) const = default;
};

// A rectangle of the layout for a client area of design size (96 dpi), in pixels of the
// client area of pixel size at dpi. Each edge is measured from the nearer edge of the
// client area, so controls held to the right or bottom edge stay exactly on it.
TPixelRect ToPixels(const TLayoutRect& place, TLayoutSize design, TLayoutSize pixels, unsigned dpi);

}  // namespace tressik::admin
