// Takes the README's screenshots: runs the real windows on the demo file and grabs each one into
// a PNG file. Usage: kestrup_screenshots DEMO.shp OUTPUT_DIR
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "bmp_form.h"
#include "core/bmp_file.h"
#include "forms.h"
#include "main_form.h"
#include "platform/application.h"
#include "platform/up_down.h"
#include "platform/zoom_view.h"
#include "shp_form.h"
#include "sp_fix.h"

namespace {

// Lets the windows finish painting before they are grabbed.
void Settle() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

bool Grab(QWidget* window, const QDir& out, const QString& name) {
  Settle();
  const QString path = out.filePath(name);
  if (window->grab().save(path)) return true;
  std::fprintf(stderr, "could not write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  kestrup::TApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrup_screenshots DEMO.shp OUTPUT_DIR\n");
    return 2;
  }
  const QString demo = QString::fromLocal8Bit(argv[1]);
  QDir out(QString::fromLocal8Bit(argv[2]));
  if (!out.mkpath(".")) return 1;

  using namespace kestrup;
  CreateForms({QCoreApplication::applicationFilePath()});
  bool ok = Grab(MainForm, out, "splash.png");
  MainForm->IntroImageClick();
  MainForm->LoadShpPath(QDir::toNativeSeparators(QFileInfo(demo).absoluteFilePath()));
  MainForm->ImageUpDown->SetPosition(30);
  MainForm->ShowBtnClick();
  ok &= Grab(MainForm, out, "main-window.png");
  ok &= Grab(ShpForm, out, "shp-image.png");
  // The same tank at 4x, as Ctrl+plus three times shows it.
  ShpForm->ShpImageView->SetZoom(4);
  ok &= Grab(ShpForm, out, "shp-image-4x.png");
  ShpForm->ShpImageView->SetZoom(1);

  // The exported tank, loaded back as a user does before editing it.
  QTemporaryDir scratch;
  const std::string bmp = QDir(scratch.path()).filePath("tank.bmp").toStdString();
  if (WriteShpImageBmp(State(), bmp).ok) {
    MainForm->DropBmpFile(QString::fromStdString(bmp));
    ok &= Grab(BmpForm, out, "bmp-image.png");
  }

  MainForm->ImageUpDown->SetPosition(1);
  MainForm->CollageBtnClick();
  ok &= Grab(ShpForm, out, "collage.png");
  MainForm->ShowPaletteBtnClick();
  ok &= Grab(ShpForm, out, "palette.png");

  MainForm->ImageUpDown->SetPosition(13);
  MainForm->SPFixBtnClick();
  Settle();
  SPFix->MagShowBtnClick();
  ok &= Grab(SPFix, out, "sp-fix.png");
  DestroyForms();
  return ok ? 0 : 1;
}
