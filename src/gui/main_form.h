// The main window: the buttons of every operation, the image number, the message memo.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <vector>

#include "core/painters.h"
#include "core/status.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace kestrup {

class TFileDialog;
class THelpViewer;
class TImage;
class TSpeedButton;
class TUpDown;
struct WorkingState;

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the controls in their designed places, then runs FormCreate with `arguments` (0 the
  // program's full path).
  explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The controls, named as the user and the tests know them.
  QLabel* EditLbl;
  QLabel* Label1;
  TSpeedButton* LoadShpBtn;
  TSpeedButton* ShowBtn;
  TSpeedButton* WriteBmpBtn;
  TSpeedButton* LoadBmpBtn;
  TSpeedButton* CvtBmpBtn;
  TSpeedButton* InsertBtn;
  TSpeedButton* AddBtn;
  TSpeedButton* LoadPalBtn;
  TSpeedButton* ViewPalBtn;
  TSpeedButton* CollageBtn;
  TSpeedButton* SaveCollageBtn;
  TSpeedButton* HelpBtn;
  TSpeedButton* AboutBtn;
  TSpeedButton* CancelBtn;
  TSpeedButton* SPFixBtn;
  TImage* IntroImage;
  QPlainTextEdit* MessageMemo;
  TUpDown* ImageUpDown;
  QLineEdit* ImageEdit;
  QCheckBox* HeaderCB;
  QCheckBox* SPNoFlashCB;
  QCheckBox* FullPalCB;
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;
  QTimer* Timer1;

  // Counted by Timer1Timer; the splash ends at the 10th tick.
  int SplashTicks = 0;

  THelpViewer* HelpViewer() const { return helpViewer_; }

  // Adds one line to MessageMemo.
  void AddMemoLine(const QString& line);
  // Adds the line "Wrote <full path>" for a file just written.
  void ReportWritten(const std::string& path);
  // A sink that adds each report line of the core to MessageMemo.
  ReportSink MemoSink();
  // The painters' hooks: let queued messages run, and whether Stop Process was clicked.
  PaintHooks Hooks() const;

  // Fills the whole Shp Image picture with aqua and updates it on screen.
  void ClearShpView();
  // Draws ShpFrame into the Shp Image picture at the origin; false when it was stopped.
  bool PaintFrame();
  // Fills the whole Bmp Image picture with silver and updates it on screen.
  void ClearBmpView();
  // Loads a chosen shp file: the caption, the memo and the tables (what follows the dialog).
  void LoadShpPath(const QString& path);
  // Loads the shp file named on the command line, if any, as "Load shp File" would.
  void LoadStartShpFile();

 public slots:
  void FormCreate(const QStringList& arguments);
  void FormKeyDown(int key);
  void IntroImageClick();
  void Timer1Timer();

  void LoadShpBtnClick();
  void ShowBtnClick();
  void CollageBtnClick();
  void LoadPalBtnClick();
  void ShowPaletteBtnClick();
  void HelpBtnClick();
  void AboutBtnClick();
  void CancelBtnClick();
  void SPFixBtnClick();
  // Enter in ImageEdit shows the image.
  void ImageEditReturn();
  // A click on an image of the collage in the Shp Image window picks its number; a double click
  // shows it too. Elsewhere, and on any other picture, nothing happens.
  void CollageClick(QPoint pixel);
  void CollageDoubleClick(QPoint pixel);

  // The edit road (main_form_edit.cpp).
  void WriteBmpBtnClick();
  void SaveImageBtnClick();
  void LoadBmpBtnClick();
  void CvtBmpBtnClick();
  void InsertBtnClick();
  void AddBtnClick();
  // A bitmap or palette file dropped on the window, handled as if chosen in the dialog.
  void DropBmpFile(const QString& path);
  void DropPalFile(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing the main window ends the program, whichever other windows are open.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The controls in their designed places, start captions and tab order.
  void CreateControls();
  void CreateLabels();
  void CreateSpeedButtons();
  void CreateMemo();
  void CreateImageNumber();
  void CreateCheckBoxes();
  void ConnectHandlers();
  void ConnectKeys();
  void SetSplashControlsVisible(bool visible);
  void ShowShpForm();
  // Shows a failed operation's message; true when `status` is a failure.
  bool ReportFailure(const Status& status);

  THelpViewer* helpViewer_;
  // A shp file named on the command line, loaded once every window exists.
  QString startShpFile_;
  // Where the images of the collage in the Shp Image window lie; empty once anything else is
  // drawn there.
  std::vector<CollageTile> collageTiles_;
  // What the last conversion was for: the loaded file, the image number, and whether its own
  // palette block gave the candidates (false: the full palette).
  struct ConvertedFor {
    std::string file;
    int number = 0;
    bool ownBlock = false;
  } convertedFor_;
};

// The text of the About box: four lines, the first two naming the program, the second ending
// with the version.
QString AboutText();

}  // namespace kestrup
