#include "ListBoxModel.h"

#include <new>

#include "Errors.h"
#include "TextConvert.h"

namespace tressik::admin {

namespace {

[[noreturn]] void RaiseNoRoom() {
  throw EOutOfResources(u"Unable to insert a line");
}

}  // namespace

int TListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FLines.Count();
}

QVariant TListBoxModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FLines.Count()) return QVariant();
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
  try {
    return ToQString(FLines.Strings(index.row()));
  } catch (const std::bad_alloc&) {
    return QVariant();  // a line that cannot be drawn now; never an error in the event loop
  }
}

void TListBoxModel::Replace(int i, std::u16string text) {
  try {
    FLines.SetStrings(i, std::move(text));
  } catch (const std::bad_alloc&) {
    RaiseNoRoom();
  }
  const QModelIndex changed = index(i);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

int TListBoxModel::Add(std::u16string text) {
  const int row = FLines.Count();
  // The line goes in first: if memory runs out, the view has been told of nothing.
  try {
    FLines.Add(std::move(text));
  } catch (const std::bad_alloc&) {
    RaiseNoRoom();
  }
  beginInsertRows(QModelIndex(), row, row);
  endInsertRows();
  return row;
}

void TListBoxModel::Delete(int i) {
  beginRemoveRows(QModelIndex(), i, i);
  FLines.Delete(i);
  endRemoveRows();
}

void TListBoxModel::LoadFromFile(std::u16string_view path) {
  TStringList loaded;
  try {
    loaded.LoadFromFile(path);
  } catch (const std::bad_alloc&) {
    RaiseNoRoom();
  }
  beginResetModel();
  FLines = std::move(loaded);
  endResetModel();
}

}  // namespace tressik::admin
