// The edit road of the main window: bitmap export and import, conversion, replace and append.
#include "main_form.h"

namespace kestrup {

void TMainForm::WriteBmpBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::SaveImageBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::LoadBmpBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::CvtBmpBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::InsertBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::AddBtnClick() {
  // filled in by the edit-road handlers
}

void TMainForm::DropBmpFile(const QString& path) {
  // filled in by the edit-road handlers
  (void)path;
}

void TMainForm::DropPalFile(const QString& path) {
  // filled in by the edit-road handlers
  (void)path;
}

}  // namespace kestrup
