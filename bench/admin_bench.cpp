// admin_bench: the administration window's own code paths, timed inside a process built
// like TressikAdm (same libraries, same window, same handlers), for bench/admin.sh.
//
//   admin_bench open <folder>    TressikAdm's start on <folder>/TressikAdm.ini: prints the
//                                wall clock (ns since the epoch) at the list's first paint,
//                                the peak resident memory then (KiB), and the time to page
//                                from the top of the list to its end, painted (ms).
//   admin_bench add <file>       "Add file" on <file>: the handler with its busy cursor and
//                                worker thread; prints the seconds bAddClick took.
//   admin_bench verify <folder>  "Verify hash codes" over <folder>/TressikAdm.ini; prints
//                                the seconds bCheckClick took and what it reported.
//
// Only the file pick and the final information box are stood in for (a path given, a
// message printed); everything else is the window's code as shipped.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "FormServices.h"
#include "FormSession.h"
#include "ListBoxModel.h"
#include "Platform.h"
#include "QtFormShell.h"
#include "QtListBox.h"
#include "QtWindowLoop.h"
#include "TextConvert.h"
#include "UMain.h"
#include "UMainHandlers.h"

namespace {

using namespace tressik;
using namespace tressik::admin;

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Watches the list's viewport for its first paint, then measures and ends the program.
class TFirstPaint : public QObject {
 public:
  explicit TFirstPaint(TForm1& form) : FForm(form) {
    FForm.ListBox1->viewport()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !FSeen) {
      FSeen = true;
      // Right after this paint has been done.
      QTimer::singleShot(0, this, [this] { Report(); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Report() {
    const long long paintedAt = NowNs();
    const long peak = PeakResidentKiB();
    QListView& list = *FForm.ListBox1;
    QElapsedTimer paging;
    paging.start();
    QScrollBar& bar = *list.verticalScrollBar();
    int pages = 0;
    while (bar.value() < bar.maximum()) {
      bar.setValue(bar.value() + bar.pageStep());
      list.viewport()->repaint();
      ++pages;
    }
    const double pagingMs = static_cast<double>(paging.nsecsElapsed()) / 1e6;
    std::printf("first_paint_ns %lld\npeak_rss_kib %ld\nrows %d\npages %d\npaging_ms %.1f\n",
                paintedAt, peak, list.model()->rowCount(), pages, pagingMs);
    std::fflush(stdout);
    QCoreApplication::exit(0);
  }

  TForm1& FForm;
  bool FSeen = false;
};

int Open(const std::string& folder) {
  TFormServices services = TFormServices::System();
  services.programPath = [folder] { return platform::DecodeFileName(folder + "/TressikAdm"); };
  TForm1 form(services);
  TFirstPaint watch(form);
  form.ShowFirst();
  return QApplication::exec();
}

// The window's real session, busy cursor and worker, with the file pick given and every
// box printed instead of waiting for a person (a question is answered No).
class TBenchShell : public TQtFormShell {
 public:
  TBenchShell(QWidget& window, QFileDialog& dialog, TQtProgressArea& progress,
              std::u16string pick)
      : TQtFormShell(window, dialog, progress), FPick(std::move(pick)) {}
  std::optional<std::u16string> PickFile() override { return FPick; }
  TAnswer ShowBox(const TBoxRequest& box) override {
    const bool question = box.kind == TBoxKind::kYesNo || box.kind == TBoxKind::kYesNoCancel;
    FReported = (question ? QStringLiteral("asked: ") : QString()) + ToQString(box.text);
    return question ? TAnswer::kNo : TAnswer::kYes;
  }
  QString FReported = QStringLiteral("(nothing)");

 private:
  std::u16string FPick;
};

TFormServices ServicesBeside(const std::string& programFolder) {
  TFormServices services = TFormServices::System();
  services.programPath = [programFolder] {
    return platform::DecodeFileName(programFolder + "/TressikAdm");
  };
  return services;
}

struct TBenchWindow {
  QWidget window;
  QListView view{&window};
  QFileDialog dialog{&window};
  TQtProgressArea progress{window};
  TListBoxModel model;
  TQtListBox listBox{view, model};
  TBenchShell shell;
  TQtWindowLoop windowLoop;
  TQtWaitCursor cursor;
  TFormSession session;
  TForm1Handlers& handlers;
  TBenchWindow(std::u16string pick, const std::string& programFolder)
      : shell(window, dialog, progress, std::move(pick)),
        session(shell, windowLoop, cursor, listBox, ServicesBeside(programFolder), u"Tressikadm"),
        handlers(session.Handlers()) {
    view.setModel(&model);
    // As the window's list has it: every line one text line high, so laying the list out
    // measures no line's text.
    view.setUniformItemSizes(true);
    window.show();
  }
};

template <typename Handler>
double Seconds(Handler&& handler) {
  QElapsedTimer timer;
  timer.start();
  handler();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

int Add(const std::string& file) {
  TBenchWindow bench(platform::DecodeFileName(file), ".");
  const double seconds = Seconds([&] { bench.handlers.bAddClick(); });
  std::printf("add_s %.4f\nline %s\n", seconds,
              ToQString(bench.model.Lines().Strings(0)).toStdString().c_str());
  return 0;
}

int Verify(const std::string& folder) {
  TBenchWindow bench(u"", folder);
  bench.handlers.FormShow();
  // The list laid out and painted, as before any click a person can make.
  QCoreApplication::processEvents();
  const double seconds = Seconds([&] { bench.handlers.bCheckClick(); });
  std::printf("verify_s %.4f\nentries %d\nreported %s\n", seconds, bench.model.rowCount(),
              bench.shell.FReported.toStdString().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess();
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) {
    std::cerr << "usage: admin_bench open|add|verify <path>\n";
    return 2;
  }
  const std::string mode = args[1].toStdString();
  const std::string path = args[2].toStdString();
  try {
    if (mode == "open") return Open(path);
    if (mode == "add") return Add(path);
    if (mode == "verify") return Verify(path);
  } catch (const std::exception& error) {
    std::cerr << "admin_bench: " << error.what() << "\n";
    return 1;
  }
  std::cerr << "usage: admin_bench open|add|verify <path>\n";
  return 2;
}
