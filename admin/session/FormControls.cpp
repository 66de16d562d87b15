#include "FormControls.h"

namespace tressik::admin {

std::u16string_view Caption(TControl control) {
  switch (control) {
    case TControl::kAdd:
      return u"Add file";
    case TControl::kDel:
      return u"Delete hash code";
    case TControl::kCheck:
      return u"Verify hash codes";
    case TControl::kSave:
      return u"Save";
    case TControl::kClose:
      return u"Close";
    case TControl::kGroupBox:
    case TControl::kListBox:
      break;
  }
  return u"";
}

const TLayoutRect& PlaceInParent(const TFormLayout& layout, TControl control) {
  switch (control) {
    case TControl::kGroupBox:
      return layout.groupBox;
    case TControl::kListBox:
      return layout.listBox;
    case TControl::kAdd:
      return layout.add;
    case TControl::kDel:
      return layout.del;
    case TControl::kCheck:
      return layout.check;
    case TControl::kSave:
      return layout.save;
    case TControl::kClose:
      break;
  }
  return layout.close;
}

TLayoutRect PlaceInClient(const TFormLayout& layout, TControl control) {
  TLayoutRect place = PlaceInParent(layout, control);
  if (control == TControl::kGroupBox) return place;
  const TLayoutRect& parent = control == TControl::kListBox ? layout.groupBox : layout.panel;
  place.left += parent.left;
  place.top += parent.top;
  return place;
}

}  // namespace tressik::admin
