#include "QtListBox.h"

#include <QItemSelectionModel>

namespace tressik::admin {

int TQtListBox::ItemIndex() const {
  const QModelIndexList selected = FView.selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.first().row();
}

void TQtListBox::MakeVisible(int i) {
  // Scrolls the view alone: the current item and the selection stay where they are.
  FView.scrollTo(FModel.index(i, 0), QAbstractItemView::EnsureVisible);
}

void TQtListBox::Delete(int i) {
  const bool wasSelected = ItemIndex() == i;
  FModel.Delete(i);
  // The view moves its current item to a neighbour; that neighbour must not turn
  // selected, or the next "Delete hash code" would take a line nobody picked.
  if (wasSelected) FView.selectionModel()->clearSelection();
}

}  // namespace tressik::admin
