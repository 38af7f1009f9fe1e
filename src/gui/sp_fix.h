// The Steel Panthers header fix window: shows one image's header as read and a proposed header
// measured from its coded lines, draws the image three times enlarged with two guides, and
// writes the proposed header back into the file in place.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "app/header_fix.h"
#include "platform/up_down.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrup {

class TImage;

class TSPFix : public QWidget, public HeaderFixView {
  Q_OBJECT
 public:
  explicit TSPFix(QWidget* parent = nullptr);
  ~TSPFix() override;

  TImage* MagImage;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* NumberLbl;
  QLabel* NameLbl;
  QLineEdit* OldXSizeEdit;
  QLineEdit* OldYSizeEdit;
  QLineEdit* OldXOffsEdit;
  QLineEdit* OldYOffsEdit;
  QLineEdit* OldLeftEdit;
  QLineEdit* OldTopEdit;
  QLineEdit* OldRightEdit;
  QLineEdit* OldBottomEdit;
  QLineEdit* NewXSizeEdit;
  QLineEdit* NewYSizeEdit;
  QLineEdit* NewXOffsEdit;
  QLineEdit* NewYOffsEdit;
  QLineEdit* NewLeftEdit;
  QLineEdit* NewTopEdit;
  QLineEdit* NewRightEdit;
  QLineEdit* NewBottomEdit;
  TUpDown* XUpDown;
  QPushButton* MagShowBtn;
  QLineEdit* WidthEdit;
  QLineEdit* HeightEdit;
  TUpDown* YUpDown;
  QPushButton* WriteBtn;

 public slots:
  // Runs each time the window becomes the active window: repeats the main window's file caption
  // and image number.
  void FormActivate();
  // Reads the selected image's header, measures its coded lines, fills the edits and draws the
  // enlarged picture with the guides through the proposed origin.
  void MagShowBtnClick();
  // Moves the column guide one column and keeps Right - Left; Up is the right arrow.
  void XUpDownClick(kestrup::UpDownDirection button);
  // Moves the row guide one line and keeps Bottom - Top; Up is the up arrow.
  void YUpDownClick(kestrup::UpDownDirection button);
  // Writes the eight New values over the selected image's header in the file.
  void WriteBtnClick();

 public:
  // The view the presenter draws through.
  void ShowError(const std::string& message) override;
  void SetNameLabel(const std::string& text) override;
  void SetNumberLabel(const std::string& text) override;
  void SetOldValue(int field, const std::string& text) override;
  void SetNewValue(int field, const std::string& text) override;
  std::string NewValueText(int field) const override;
  void SetSize(int width, int height) override;
  void SetGuidePositions(int column, int line) override;
  void SetWriteEnabled(bool enabled) override;
  Canvas& MagPicture() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void CreateControls();
  QLabel* AddLabel(const char* name, const char* caption, int left, int top, int width);
  QLineEdit* AddEdit(const char* name, int left, int top, bool readOnly);
  void SetTabOrder();
  // The eight New edits in header field order.
  std::array<QLineEdit*, 8> NewEdits() const;
  std::array<QLineEdit*, 8> OldEdits() const;

  std::unique_ptr<HeaderFixPresenter> presenter_;
};

}  // namespace kestrup
