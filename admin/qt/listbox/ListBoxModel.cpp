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
  // Room first: the line is stored and taken back, so that memory running out stops the
  // Add before the view has been told of anything. The store keeps the room, so the line
  // then goes in for good between beginInsertRows and endInsertRows, as the view expects,
  // without asking for more memory.
  try {
    FLines.Add(text);
    FLines.Delete(row);
  } catch (const std::bad_alloc&) {
    RaiseNoRoom();
  }
  beginInsertRows(QModelIndex(), row, row);
  FLines.Add(std::move(text));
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
