#include "ListBoxDelegate.h"

namespace tressik::admin {

QSize TListBoxDelegate::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  return QSize(0, QStyledItemDelegate::sizeHint(option, index).height());
}

}  // namespace tressik::admin
