// The list box's line model under Qt's own model checker: every insertion, removal,
// change and reset is announced to the view the way Qt's contract asks (announced before
// the lines change, confirmed after), so that a view never reads a line it was not told of.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <string>
#include <vector>

#include "ListBoxModel.h"
#include "TestSupport.h"
#include "TextConvert.h"
#include "Utf8.h"

namespace tressik::admin {
namespace {

// Qt's model checker reports through warnings: each is a broken promise to the views.
class TModelWarnings {
 public:
  TModelWarnings() { FPrevious = qInstallMessageHandler(&TModelWarnings::Collect); }
  ~TModelWarnings() { qInstallMessageHandler(FPrevious); }
  TModelWarnings(const TModelWarnings&) = delete;
  TModelWarnings& operator=(const TModelWarnings&) = delete;
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }

 private:
  static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) Seen().push_back(text.toStdString());
  }
  QtMessageHandler FPrevious = nullptr;
};

std::vector<std::u16string> Rows(const TListBoxModel& model) {
  std::vector<std::u16string> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    rows.push_back(ToU16(model.data(model.index(row, 0), Qt::DisplayRole).toString()));
  }
  return rows;
}

TEST(AdminListModelTest, EveryChangeKeepsQtsModelContract) {
  tressik::test::TempDir dir;
  tressik::test::WriteBytes(dir / "list.ini", "/a=1\r\n/b=2\r\n");
  TModelWarnings::Seen().clear();
  const TModelWarnings warnings;
  TListBoxModel model;
  const QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
  // The row count each announcement of an insertion saw: still the old one.
  std::vector<int> countsWhenAnnounced;
  QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeInserted,
                   [&] { countsWhenAnnounced.push_back(model.rowCount()); });

  EXPECT_EQ(model.Add(u"/x=0"), 0);
  model.LoadFromFile(DecodeUtf8Lenient(dir / "list.ini"));
  EXPECT_EQ(model.Add(u"/c=3"), 2);
  // A line beyond Latin-1 widens the store: still announced first.
  EXPECT_EQ(model.Add(u"/\u0436=4"), 3);
  model.Replace(1, u"/b=22");
  model.Delete(0);
  model.Delete(model.rowCount() - 1);

  EXPECT_EQ(countsWhenAnnounced, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(Rows(model), (std::vector<std::u16string>{u"/b=22", u"/c=3"}));
  EXPECT_EQ(TModelWarnings::Seen(), std::vector<std::string>());
}

}  // namespace
}  // namespace tressik::admin
