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

namespace {

// The viewer of shp images; its picture's clicks go to the main window's collage handlers.
TShpForm* MakeShpForm() {
  auto* form = new TShpForm();
  QObject::connect(form->ShpImage, &TImage::PixelClicked, MainForm, &TMainForm::CollageClick);
  QObject::connect(form->ShpImage, &TImage::PixelDoubleClicked, MainForm,
                   &TMainForm::CollageDoubleClick);
  return form;
}

TBmpForm* MakeBmpForm() { return new TBmpForm(); }

TSPFix* MakeSPFix() { return new TSPFix(); }

}  // namespace

TMainForm* MainForm = nullptr;
LazyForm<TShpForm> ShpForm(&MakeShpForm);
LazyForm<TBmpForm> BmpForm(&MakeBmpForm);
LazyForm<TSPFix> SPFix(&MakeSPFix);

namespace {

// Set (on the main thread) once a start has used the working state.
bool stateUsed = false;

// Allocated once and never moved, so references taken by handlers stay valid; large enough
// (several megabytes) that it belongs on the heap.
std::unique_ptr<WorkingState>& StatePointer() {
  static std::unique_ptr<WorkingState> state = std::make_unique<WorkingState>();
  return state;
}

}  // namespace

WorkingState& State() { return *StatePointer(); }

void PrepareState() { StatePointer(); }

void DestroyForms() {
  // The viewers go first: the main window's handlers draw into them.
  delete SPFix.Release();
  delete BmpForm.Release();
  delete ShpForm.Release();
  delete MainForm;
  MainForm = nullptr;
}

void CreateForms(const QStringList& arguments) {
  InitResources();
  DestroyForms();
  // A state no start has used is fresh (copying a second one over it would touch its megabytes
  // twice more); one of an earlier start is copied over from a fresh heap object, as the state
  // is too large for a temporary on the stack.
  StatePointer();
  if (stateUsed) State() = *std::make_unique<WorkingState>();
  stateUsed = true;
  MainForm = new TMainForm(arguments);
  MainForm->show();
  // Every window, the dialogs included, carries the desktop entry's picture. Given once the main
  // window is on its way to the screen: the window manager takes the picture whenever it comes,
  // and putting its sizes together need not hold up the window.
  QApplication::setWindowIcon(ProgramIcon());
  MainForm->LoadStartShpFile();
}

}  // namespace kestrup
