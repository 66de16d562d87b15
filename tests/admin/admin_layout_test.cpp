// Where the controls sit, as every shell places them: the sizes at 96 dpi for the first
// client size, the list growing with the window, and no negative size when it shrinks.

#include <gtest/gtest.h>

#include <ostream>

#include "FormLayout.h"

namespace tressik::admin {

std::ostream& operator<<(std::ostream& out, const TLayoutRect& rect) {
  return out << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height;
}

namespace {

struct LayoutRow {
  TLayoutSize client;
  TFormLayout expected;
};

TEST(AdminLayoutTest, ControlsFollowTheClientSize) {
  const LayoutRow rows[] = {
      {kInitialClientSize,
       {{0, 0, 635, 266},
        {2, 15, 631, 249},
        {0, 266, 635, 33},
        {0, 0, 75, 33},
        {75, 0, 110, 33},
        {185, 0, 107, 33},
        {485, 0, 75, 33},
        {560, 0, 75, 33},
        // The progress area: 6 pixels clear of "Verify hash codes" and of "Save".
        {298, 2, 181, 14},
        {298, 17, 181, 12}}},
      {{900, 500},
       {{0, 0, 900, 467},
        {2, 15, 896, 450},
        {0, 467, 900, 33},
        {0, 0, 75, 33},
        {75, 0, 110, 33},
        {185, 0, 107, 33},
        {750, 0, 75, 33},
        {825, 0, 75, 33},
        {298, 2, 446, 14},
        {298, 17, 446, 12}}},
      // Shorter than the bar: the bar takes what there is, the group box nothing.
      {{3, 20},
       {{0, 0, 3, 0},
        {2, 15, 0, 0},
        {0, 0, 3, 20},
        {0, 0, 75, 20},
        {75, 0, 110, 20},
        {185, 0, 107, 20},
        {-147, 0, 75, 20},
        {-72, 0, 75, 20},
        {298, 2, 0, 14},
        {298, 17, 0, 12}}},
  };
  for (const LayoutRow& row : rows) {
    SCOPED_TRACE(testing::Message() << row.client.width << "x" << row.client.height);
    const TFormLayout layout = PlaceControls(row.client);
    EXPECT_EQ(layout.groupBox, row.expected.groupBox);
    EXPECT_EQ(layout.listBox, row.expected.listBox);
    EXPECT_EQ(layout.panel, row.expected.panel);
    EXPECT_EQ(layout.add, row.expected.add);
    EXPECT_EQ(layout.del, row.expected.del);
    EXPECT_EQ(layout.check, row.expected.check);
    EXPECT_EQ(layout.save, row.expected.save);
    EXPECT_EQ(layout.close, row.expected.close);
    EXPECT_EQ(layout.progressText, row.expected.progressText);
    EXPECT_EQ(layout.progressBar, row.expected.progressBar);
  }
}

// At the smallest size a shell allows, the five buttons stand side by side, none over
// another, the list keeps a line above the bar, and the progress area has no room.
TEST(AdminLayoutTest, TheMinimumSizeKeepsTheButtonsApart) {
  EXPECT_EQ(kMinimumClientSize.width, 75 + 110 + 107 + 75 + 75);
  const TFormLayout layout = PlaceControls(kMinimumClientSize);
  EXPECT_LE(layout.add.RightEnd(), layout.del.left);
  EXPECT_LE(layout.del.RightEnd(), layout.check.left);
  EXPECT_LE(layout.check.RightEnd(), layout.save.left);
  EXPECT_LE(layout.save.RightEnd(), layout.close.left);
  EXPECT_EQ(layout.close.RightEnd(), kMinimumClientSize.width);
  EXPECT_GE(layout.listBox.height, 13 + 4);
  EXPECT_EQ(layout.progressBar.width, 0);
  // One pixel narrower and the last two would overlap the first three.
  const TFormLayout narrower = PlaceControls({kMinimumClientSize.width - 1, 300});
  EXPECT_GT(narrower.check.RightEnd(), narrower.save.left);
}

}  // namespace
}  // namespace tressik::admin
