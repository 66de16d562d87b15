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

}  // namespace

TFormLayout PlaceControls(QSize client) {
  const int width = std::max(client.width(), 0);
  const int panelHeight = std::min(kPanelHeight, std::max(client.height(), 0));
  const int groupHeight = std::max(client.height() - panelHeight, 0);
  TFormLayout layout;
  layout.groupBox = QRect(0, 0, width, groupHeight);
  layout.listBox = QRect(kListSide, kListTop, std::max(width - 2 * kListSide, 0),
                         std::max(groupHeight - kListTop - kListSide, 0));
  layout.panel = QRect(0, groupHeight, width, panelHeight);
  layout.add = QRect(0, 0, kAddWidth, panelHeight);
  layout.del = QRect(layout.add.right() + 1, 0, kDelWidth, panelHeight);
  layout.check = QRect(layout.del.right() + 1, 0, kCheckWidth, panelHeight);
  layout.close = QRect(width - kCloseWidth, 0, kCloseWidth, panelHeight);
  layout.save = QRect(layout.close.left() - kSaveWidth, 0, kSaveWidth, panelHeight);
  return layout;
}

}  // namespace tressik::admin
