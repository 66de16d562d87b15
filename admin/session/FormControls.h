#pragma once
// The window's controls as every shell shows them: which there are, their captions, the
// tab order and where each sits for a layout (FormLayout.h). A shell makes one toolkit
// control per entry and places, names and orders it from here.

#include <array>
#include <cstddef>
#include <string_view>

#include "FormLayout.h"

namespace tressik::admin {

inline constexpr std::u16string_view kFormCaption = u"Orvalde Backup files check administration";
// The window's font, where the system has it; otherwise the system's own.
inline constexpr std::u16string_view kFontFace = u"Tahoma";
inline constexpr int kFontPoints = 8;

// The group box frames the list; the five buttons stand in the bar along the bottom
// (Panel1), from left to right in this order.
enum class TControl { kGroupBox, kListBox, kAdd, kDel, kCheck, kSave, kClose };

inline constexpr std::array<TControl, 7> kControls = {
    TControl::kGroupBox, TControl::kListBox, TControl::kAdd,  TControl::kDel,
    TControl::kCheck,    TControl::kSave,    TControl::kClose};
inline constexpr std::array<TControl, 5> kButtons = {
    TControl::kAdd, TControl::kDel, TControl::kCheck, TControl::kSave, TControl::kClose};
// The order Tab goes through; the list has the focus when the window first shows.
inline constexpr std::array<TControl, 6> kTabOrder = {TControl::kListBox, TControl::kClose,
                                                      TControl::kDel,     TControl::kAdd,
                                                      TControl::kSave,    TControl::kCheck};

// The position of control in kControls, for a shell's table of its own controls.
constexpr std::size_t Index(TControl control) {
  return static_cast<std::size_t>(control);
}

// A button's caption; the group box and the list have none. No "&": no access keys.
std::u16string_view Caption(TControl control);

// Where control sits in its parent: the list in the group box, a button in the bar, the
// group box in the window's client area.
const TLayoutRect& PlaceInParent(const TFormLayout& layout, TControl control);
// Where control sits in the window's client area, for a shell whose controls are all the
// window's own children.
TLayoutRect PlaceInClient(const TFormLayout& layout, TControl control);

}  // namespace tressik::admin
