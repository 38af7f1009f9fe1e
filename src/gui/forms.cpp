#include "forms.h"

#include <QApplication>
#include <QtGlobal>
#include <memory>

#include "artwork.h"
#include "bmp_form.h"
#include "main_form.h"
#include "platform/image_control.h"
#include "shp_form.h"
#include "sp_fix.h"

// The artwork is compiled into the static GUI library, whose resource table is linked in only
// when something refers to it.
static void InitResources() { Q_INIT_RESOURCE(kestrup); }

namespace kestrup {

TMainForm* MainForm = nullptr;
TShpForm* ShpForm = nullptr;
TBmpForm* BmpForm = nullptr;
TSPFix* SPFix = nullptr;

namespace {

// Allocated once and never moved, so references taken by handlers stay valid; large enough
// (several megabytes) that it belongs on the heap.
std::unique_ptr<WorkingState>& StatePointer() {
  static std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  return state;
}

}  // namespace

WorkingState& State() { return *StatePointer(); }

void DestroyForms() {
  // The viewers go first: the main window's handlers draw into them.
  delete SPFix;
  SPFix = nullptr;
  delete BmpForm;
  BmpForm = nullptr;
  delete ShpForm;
  ShpForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
}

void CreateForms(const QStringList& arguments) {
  InitResources();
  // Every window, the dialogs included, carries the desktop entry's picture.
  QApplication::setWindowIcon(ProgramIcon());
  DestroyForms();
  // Copied from a fresh heap object: the state is too large for a temporary on the stack.
  State() = *std::make_unique<WorkingState>();
  MainForm = new TMainForm(arguments);
  ShpForm = new TShpForm();
  QObject::connect(ShpForm->ShpImage, &TImage::PixelClicked, MainForm, &TMainForm::CollageClick);
  QObject::connect(ShpForm->ShpImage, &TImage::PixelDoubleClicked, MainForm,
                   &TMainForm::CollageDoubleClick);
  BmpForm = new TBmpForm();
  SPFix = new TSPFix();
  MainForm->show();
  MainForm->LoadStartShpFile();
}

}  // namespace kestrup
