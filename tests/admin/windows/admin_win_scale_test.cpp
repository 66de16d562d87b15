// The Win32 window's layout at other DPIs than 96: every control where the 96-dpi table
// puts it, scaled, with the bar's buttons flush against each other and the edges, and
// nothing left over or cut off by rounding.

#include <gtest/gtest.h>

#include <cstdlib>

#include "FormLayout.h"
#include "WinScale.h"

namespace tressik::admin {
namespace {

struct TPlaced {
  TPixelRect group, list, add, del, check, save, close;
};

// What the window does: the layout at the client size in 96-dpi units, in pixels.
TPlaced Place(TLayoutSize pixels, unsigned dpi) {
  const TLayoutSize design = DesignSize(pixels, dpi);
  const TFormLayout layout = PlaceControls(design);
  const auto in = [&](const TLayoutRect& place, const TLayoutRect& parent) {
    return ToPixels(
        TLayoutRect{parent.left + place.left, parent.top + place.top, place.width, place.height},
        design, pixels, dpi);
  };
  const TLayoutRect client{0, 0, design.width, design.height};
  return TPlaced{in(layout.groupBox, client),    in(layout.listBox, layout.groupBox),
                 in(layout.add, layout.panel),   in(layout.del, layout.panel),
                 in(layout.check, layout.panel), in(layout.save, layout.panel),
                 in(layout.close, layout.panel)};
}

TEST(WinScale, At96DpiEveryControlStandsExactlyAsTheTableGives) {
  const TPlaced at = Place({635, 299}, 96);
  EXPECT_EQ(at.group, (TPixelRect{0, 0, 635, 266}));
  EXPECT_EQ(at.list, (TPixelRect{2, 15, 633, 264}));
  EXPECT_EQ(at.add, (TPixelRect{0, 266, 75, 299}));
  EXPECT_EQ(at.del, (TPixelRect{75, 266, 185, 299}));
  EXPECT_EQ(at.check, (TPixelRect{185, 266, 292, 299}));
  EXPECT_EQ(at.save, (TPixelRect{485, 266, 560, 299}));
  EXPECT_EQ(at.close, (TPixelRect{560, 266, 635, 299}));
}

// Within one pixel of the 96-dpi length scaled: rounding may take or give one.
void ExpectScaled(int pixels, int designLength, unsigned dpi, const char* what) {
  EXPECT_LE(std::abs(pixels - Scale(designLength, dpi)), 1) << what << " at " << dpi << " dpi";
}

struct TCase {
  unsigned dpi;
  TLayoutSize pixels;  // the client area; empty: the first size, 635 x 299 scaled
};

class WinScaleAt : public ::testing::TestWithParam<TCase> {};

TEST_P(WinScaleAt, TheBarAndTheListFollowTheEdgesAndScale) {
  const unsigned dpi = GetParam().dpi;
  TLayoutSize pixels = GetParam().pixels;
  if (pixels.width == 0) pixels = {Scale(635, dpi), Scale(299, dpi)};
  const TPlaced at = Place(pixels, dpi);

  // The group box fills the client area above the bar; the bar holds the bottom edge.
  EXPECT_EQ(at.group.left, 0);
  EXPECT_EQ(at.group.top, 0);
  EXPECT_EQ(at.group.right, pixels.width);
  for (const TPixelRect& button : {at.add, at.del, at.check, at.save, at.close}) {
    EXPECT_EQ(button.top, at.group.bottom);
    EXPECT_EQ(button.bottom, pixels.height);
  }
  ExpectScaled(pixels.height - at.group.bottom, 33, dpi, "bar height");

  // Three buttons from the left edge, two to the right edge, each against the next.
  EXPECT_EQ(at.add.left, 0);
  EXPECT_EQ(at.del.left, at.add.right);
  EXPECT_EQ(at.check.left, at.del.right);
  EXPECT_EQ(at.save.right, at.close.left);
  EXPECT_EQ(at.close.right, pixels.width);
  ExpectScaled(at.add.right - at.add.left, 75, dpi, "Add file");
  ExpectScaled(at.del.right - at.del.left, 110, dpi, "Delete hash code");
  ExpectScaled(at.check.right - at.check.left, 107, dpi, "Verify hash codes");
  ExpectScaled(at.save.right - at.save.left, 75, dpi, "Save");
  ExpectScaled(at.close.right - at.close.left, 75, dpi, "Close");

  // The list inside the group box: 2 in from the sides and the bottom, 15 from the top.
  ExpectScaled(at.list.left - at.group.left, 2, dpi, "list left");
  ExpectScaled(at.list.top - at.group.top, 15, dpi, "list top");
  ExpectScaled(at.group.right - at.list.right, 2, dpi, "list right");
  ExpectScaled(at.group.bottom - at.list.bottom, 2, dpi, "list bottom");
}

INSTANTIATE_TEST_SUITE_P(Dpis, WinScaleAt,
                         ::testing::Values(TCase{96, {}}, TCase{120, {}}, TCase{144, {}},
                                           TCase{168, {}}, TCase{192, {}}, TCase{288, {}},
                                           TCase{96, {1000, 700}}, TCase{144, {1001, 701}},
                                           TCase{120, {643, 333}}));

}  // namespace
}  // namespace tressik::admin
