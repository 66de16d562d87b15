#pragma once
// Drives the real window the way a person would while a handler runs its modal boxes:
// a list of steps, each waiting for its condition (a box appeared, the digest started)
// and then acting (a key, typed text). The steps are polled from a timer on the window's
// own thread, so they run inside whatever event loop is turning: a box's, the file
// dialog's, or the one that keeps the window alive during a digest. Nothing sleeps.

#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QListView;
class QMessageBox;
class QWidget;

namespace tressik::admin::test {

class TWindowDriver {
 public:
  TWindowDriver();
  ~TWindowDriver();

  // When condition holds, runs action once; steps run one after the other in order.
  TWindowDriver& Then(std::string what, std::function<bool()> condition,
                      std::function<void()> action);
  // Waits for a message box, writes down its title, icon, text and buttons (Seen()), and
  // answers it with a key sent to the box, as a person would press it.
  TWindowDriver& AnswerBox(int key);
  // Waits for the file dialog, types path into its file name field and presses Enter;
  // an empty path presses Esc instead. The name field's text on arrival goes to Seen().
  TWindowDriver& AnswerFileDialog(const std::string& path);

  // Runs handler (a click) while the steps are polled; afterwards every step must have
  // run. A step that waits for more than a minute fails the test, and the boxes still
  // open are closed so that the handler can end.
  void Run(const std::function<void()>& handler);

  // What the boxes showed, one string per box: "title|icon|text|button,button|default".
  const std::vector<std::string>& Seen() const { return FSeen; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> condition;
    std::function<void()> action;
  };
  void Poll();
  // The next step waits until the box or dialog just answered has closed.
  void WaitUntilGone(QWidget* answered);

  QTimer FTimer;
  std::deque<Step> FSteps;
  std::vector<std::string> FSeen;
  int FWaitedTicks = 0;
  bool FGaveUp = false;
};

QMessageBox* ActiveBox();
QFileDialog* ActiveFileDialog();
// The file dialog is the active modal window and shows.
bool FileDialogShows();
// The active file dialog's list of its folder (nullptr when there is none).
QListView* FileDialogFiles();
// How many entries that list shows of the folder; -1 while there is no list.
int FileDialogEntryCount();
// "title|icon|text|buttons|default", the text with its line breaks as \n.
std::string DescribeBox(const QMessageBox& box);

}  // namespace tressik::admin::test
