#pragma once
// The list box's operations on the window's QListView and its line model.

#include <QListView>

#include "ListBoxLines.h"
#include "ListBoxModel.h"

namespace tressik::admin {

class TQtListBox : public TListBoxLines {
 public:
  TQtListBox(QListView& AView, TListBoxModel& AModel) : FView(AView), FModel(AModel) {}

  const TStringList& Items() const override { return FModel.Lines(); }
  void Replace(int i, std::u16string text) override { FModel.Replace(i, std::move(text)); }
  int Add(std::u16string text) override { return FModel.Add(std::move(text)); }
  void MakeVisible(int i) override;
  void Delete(int i) override;
  int ItemIndex() const override;
  void LoadFromFile(std::u16string_view path) override { FModel.LoadFromFile(path); }
  void SaveToFile(std::u16string_view path) const override { FModel.Lines().SaveToFile(path); }

 private:
  QListView& FView;
  TListBoxModel& FModel;
};

}  // namespace tressik::admin
