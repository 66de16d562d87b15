#pragma once
// Draws the list box's lines. A line asks for no width of its own: the view then has no
// horizontal range to scroll, each line spans the list's width and a long line is cut
// off at the right edge.

#include <QStyledItemDelegate>

namespace tressik::admin {

class TListBoxDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tressik::admin
