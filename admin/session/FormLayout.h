#pragma once
// Where the window's controls sit for a given client size, in device-independent pixels
// (screen pixels at 96 dpi). The list grows with the window, the button bar keeps its
// height, three buttons hold to the left edge and two to the right. Plain numbers, so
// that every toolkit's window places its controls by the same arithmetic.

namespace tressik::admin {

struct TLayoutSize {
  int width = 0;
  int height = 0;
};

struct TLayoutRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  // The first column to the right of the rectangle.
  int RightEnd() const { return left + width; }
  bool operator==(const TLayoutRect&) const = default;
};

inline constexpr TLayoutSize kInitialClientSize{635, 299};
inline constexpr int kPanelHeight = 33;
// The smallest client area a shell lets the window have: the five buttons side by side
// without overlapping, and one line of the list in its frame above the bar.
extern const TLayoutSize kMinimumClientSize;

struct TFormLayout {
  TLayoutRect groupBox;                      // in the window
  TLayoutRect listBox;                       // in the group box
  TLayoutRect panel;                         // in the window
  TLayoutRect add, del, check, save, close;  // in the panel
  // In the panel, in the empty stretch between "Verify hash codes" and "Save": what long
  // work reads (a line of text) above how far it has come (a bar). Empty (no width) when
  // the stretch is too narrow to say anything.
  TLayoutRect progressText, progressBar;
};

TFormLayout PlaceControls(TLayoutSize client);

}  // namespace tressik::admin
