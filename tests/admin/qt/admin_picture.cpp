// admin_picture <list folder> <png> [at-work]: renders the administration window, as its
// own widgets draw it, with the list TressikAdm.ini of the folder loaded and its first line
// selected, into a PNG for the README (scripts/admin-picture.sh). With at-work, the window
// as a verification pass shows it over a long digest: its third entry of five, 40 % read.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>
#include <QProgressBar>
#include <chrono>
#include <iostream>

#include "Platform.h"
#include "UMain.h"

int main(int argc, char** argv) {
  tressik::platform::InitProcess();
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  const bool atWork = args.size() == 4 && args[3] == QStringLiteral("at-work");
  if (args.size() != 3 && !atWork) {
    std::cerr << "usage: admin_picture <list folder> <png> [at-work]\n";
    return 2;
  }
  tressik::admin::TFormServices services = tressik::admin::TFormServices::System();
  const std::string folder = args[1].toStdString();
  services.programPath = [folder] {
    return tressik::platform::DecodeFileName(folder + "/TressikAdm");
  };
  tressik::admin::TForm1 form(services);
  form.ShowFirst();
  form.ListBox1->setCurrentIndex(form.ListBox1->model()->index(0, 0));
  tressik::admin::TWorkProgress progress;
  if (atWork) {
    tressik::admin::TReadCounter& counter =
        progress.BeginRead(u"/srv/backup/mail/2026-12.tar.zst", 3, 5);
    counter.size.store(100);
    counter.done.store(40);
    // Work that has run for a while: the area shows at its first look.
    progress.Start(tressik::admin::TWorkProgress::TClock::now() - std::chrono::seconds(5));
    form.Progress->Watch(&progress);
    QElapsedTimer waited;
    waited.start();
    while (!form.Progress->Bar()->isVisible() && waited.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  QApplication::processEvents();
  if (!form.grab().save(args[2], "PNG")) {
    std::cerr << "admin_picture: cannot write " << args[2].toStdString() << "\n";
    return 1;
  }
  return 0;
}
