#include "FormLayout.h"

#include <algorithm>

namespace tressik::admin {

namespace {

// The list sits 2 pixels in from the group box's sides and bottom, below its 15-pixel top.
constexpr int kListSide = 2;
constexpr int kListTop = 15;
constexpr int kAddWidth = 75;
constexpr int kDelWidth = 110;
constexpr int kCheckWidth = 107;
constexpr int kSaveWidth = 75;
constexpr int kCloseWidth = 75;
// One line of the list (13 pixels) and the list's own sunken edge above and below it.
constexpr int kOneListLine = 13 + 2 * 2;
// The progress area keeps clear of the buttons beside it; below this width it shows nothing.
constexpr int kProgressMargin = 6;
constexpr int kProgressLeast = 40;
constexpr int kProgressTextTop = 2;
constexpr int kProgressTextHeight = 14;
constexpr int kProgressBarHeight = 12;

}  // namespace

const TLayoutSize kMinimumClientSize{kAddWidth + kDelWidth + kCheckWidth + kSaveWidth + kCloseWidth,
                                     kPanelHeight + kListTop + kOneListLine + kListSide};

TFormLayout PlaceControls(TLayoutSize client) {
  const int width = std::max(client.width, 0);
  const int panelHeight = std::min(kPanelHeight, std::max(client.height, 0));
  const int groupHeight = std::max(client.height - panelHeight, 0);
  TFormLayout layout;
  layout.groupBox = {0, 0, width, groupHeight};
  layout.listBox = {kListSide, kListTop, std::max(width - 2 * kListSide, 0),
                    std::max(groupHeight - kListTop - kListSide, 0)};
  layout.panel = {0, groupHeight, width, panelHeight};
  layout.add = {0, 0, kAddWidth, panelHeight};
  layout.del = {layout.add.RightEnd(), 0, kDelWidth, panelHeight};
  layout.check = {layout.del.RightEnd(), 0, kCheckWidth, panelHeight};
  layout.close = {width - kCloseWidth, 0, kCloseWidth, panelHeight};
  layout.save = {layout.close.left - kSaveWidth, 0, kSaveWidth, panelHeight};
  const int progressLeft = layout.check.RightEnd() + kProgressMargin;
  int progressWidth = layout.save.left - kProgressMargin - progressLeft;
  if (progressWidth < kProgressLeast) progressWidth = 0;
  layout.progressText = {progressLeft, kProgressTextTop, progressWidth, kProgressTextHeight};
  layout.progressBar = {progressLeft, kProgressTextTop + kProgressTextHeight + 1, progressWidth,
                        kProgressBarHeight};
  return layout;
}

}  // namespace tressik::admin
