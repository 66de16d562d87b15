// admin_picture <list folder> <png>: renders the administration window, as its own widgets
// draw it, with the list TressikAdm.ini of the folder loaded and its first line selected,
// into a PNG for the README (scripts/admin-picture.sh).

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <iostream>

#include "Platform.h"
#include "UMain.h"

int main(int argc, char** argv) {
  tressik::platform::InitProcess();
  QApplication application(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 3) {
    std::cerr << "usage: admin_picture <list folder> <png>\n";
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
  QApplication::processEvents();
  if (!form.grab().save(args[2], "PNG")) {
    std::cerr << "admin_picture: cannot write " << args[2].toStdString() << "\n";
    return 1;
  }
  return 0;
}
