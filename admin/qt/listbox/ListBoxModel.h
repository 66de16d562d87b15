#pragma once
// The lines of the list box: a string list shown by a QListView. Keeping the lines back to
// back in the string list's store (rather than an item object per line) lets a list of a
// hundred thousand entries open in a fraction of a second and a few MiB; the view asks
// only for the lines it draws. The string list also carries the encoding of the last
// load, which the next save uses.

#include <QAbstractListModel>
#include <string>
#include <string_view>

#include "StringList.h"

namespace tressik::admin {

class TListBoxModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  const TStringList& Lines() const { return FLines; }
  // Raise EOutOfResources "Unable to insert a line" when memory runs out.
  void Replace(int i, std::u16string text);
  int Add(std::u16string text);
  void Delete(int i);
  // Replaces every line in one step, so the view is redrawn once; on failure the lines
  // and their encoding stay as they were.
  void LoadFromFile(std::u16string_view path);

 private:
  TStringList FLines;
};

}  // namespace tressik::admin
