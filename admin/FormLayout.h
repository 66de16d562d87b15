#pragma once
// Where the window's controls sit for a given client size, in device-independent pixels
// (screen pixels at 96 dpi). The list grows with the window, the button bar keeps its
// height, three buttons hold to the left edge and two to the right.

#include <QRect>
#include <QSize>

namespace tressik::admin {

inline constexpr QSize kInitialClientSize{635, 299};
inline constexpr int kPanelHeight = 33;

struct TFormLayout {
  QRect groupBox;                      // in the window
  QRect listBox;                       // in the group box
  QRect panel;                         // in the window
  QRect add, del, check, save, close;  // in the panel
};

TFormLayout PlaceControls(QSize client);

}  // namespace tressik::admin
