// TressikAdm: the administration window of the hash list.

#include <QApplication>

#include "Platform.h"
#include "UMain.h"

int main(int argc, char** argv) {
  // Qt switches a non-UTF-8 LC_CTYPE to UTF-8 when the application object is made; the
  // list's 8-bit charset (that of the user's locale) is taken before, by InitProcess, as
  // the checker does.
  tressik::platform::InitProcess();
  QApplication application(argc, argv);
  tressik::admin::TForm1 form;
  form.ShowFirst();
  return application.exec();
}
