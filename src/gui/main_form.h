// The main window: the buttons of every operation, the image number, the message memo.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_presenter.h"
#include "app/main_view.h"
#include "core/painters.h"
#include "core/status.h"
#include "platform/up_down.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPaintEvent;
class QResizeEvent;
class QTimer;

namespace kestrup {

class TFileDialog;
class THelpViewer;
class TImage;
class TSpeedButton;
struct WorkingState;

// The main window: draws what its presenter tells it and hands every event to it.
class TMainForm : public QWidget, public MainView {
  Q_OBJECT
 public:
  // Builds the controls in their designed places, then runs FormCreate with `arguments` (0 the
  // program's full path). The controls that the title picture covers at the start (the image
  // number, the memo, the check boxes) are made once the window's first frame is on the screen,
  // or as soon as something needs them before; until then what the presenter tells them is kept
  // and then given to them in its order.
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
  QPlainTextEdit* MessageMemo = nullptr;
  TUpDown* ImageUpDown = nullptr;
  QLineEdit* ImageEdit = nullptr;
  QCheckBox* HeaderCB = nullptr;
  QCheckBox* SPNoFlashCB = nullptr;
  QCheckBox* FullPalCB = nullptr;
  TFileDialog* OpenDialog1;
  TFileDialog* SaveDialog1;
  QTimer* Timer1;

  // Counted by Timer1Timer; the splash ends at the 10th tick.
  int SplashTicks = 0;

  // Whether the controls under the title picture are made (see the constructor).
  bool ControlsComplete() const { return controlsComplete_; }
  // Makes them now if they are not yet.
  void CompleteControls();

  // The help window, made (hidden) the first time it is asked for.
  THelpViewer* HelpViewer();
  MainPresenter& Presenter() { return *presenter_; }

  // Adds one line to MessageMemo.
  void AddMemoLine(const QString& line);
  // Adds the line "Wrote <full path>" for a file just written.
  void ReportWritten(const std::string& path);
  // A sink that adds each report line of the core to MessageMemo.
  ReportSink MemoSink();
  // Loads a chosen shp file, as "Load shp File" does after its dialog.
  void LoadShpPath(const QString& path);
  // Loads the shp file named on the command line, if any, as "Load shp File" would.
  void LoadStartShpFile();

  // The view the presenter draws through.
  void ShowError(const std::string& message, const std::string& detail) override;
  void AddMemoLine(const std::string& line) override;
  void ClearMemo() override;
  void SetPathLabel(const std::string& text) override;
  void SetActionEnabled(Action action, bool enabled) override;
  void SetOptionChecked(Option option, bool checked) override;
  void SetImageRange(int min, int max) override;
  void SetImageNumber(int number) override;
  std::string ImageNumberText() const override;
  ViewerView& ShpViewer() override;
  ViewerView& BmpViewer() override;
  std::optional<std::string> AskPath(const FileRequest& request) override;
  int Ask(const Question& question) override;
  void ProcessMessages() override;
  void ShowHelp(const std::string& helpFile, const std::string& topic) override;
  void ShowAbout(const std::string& title, const std::string& text) override;
  void OpenHeaderFix() override;
  std::string UserDataFolder() const override;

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

  // The edit road.
  void WriteBmpBtnClick();
  void SaveImageBtnClick();
  void LoadBmpBtnClick();
  void CvtBmpBtnClick();
  void InsertBtnClick();
  void AddBtnClick();
  // A picture or palette file dropped on the window, handled as if chosen in the dialog.
  void DropBmpFile(const QString& path);
  void DropPalFile(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing the main window ends the program, whichever other windows are open.
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The memo grows with the window; the controls right of it and below it keep their distance
  // to the window's edges.
  void resizeEvent(QResizeEvent* event) override;
  // The edits would take Ctrl+E and Ctrl+K as their own line-editing keys: the window's
  // shortcuts go first.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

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
  std::array<QWidget*, 6> SplashControls() const;
  // Runs `step` on the controls under the title picture now, or once they are made.
  void WhenMade(std::function<void()> step);
  void PlaceMemo();
  void StepNumber(UpDownDirection direction);
  TSpeedButton* ButtonOf(Action action) const;
  // The member that holds the button of `action`.
  using ButtonMemberPtr = TSpeedButton* TMainForm::*;
  static ButtonMemberPtr ButtonMember(Action action);

  std::vector<std::function<void()>> toldBeforeMade_;
  bool controlsComplete_ = false;
  bool completionQueued_ = false;
  THelpViewer* helpViewer_ = nullptr;
  // The program's folder at the start, where the help viewer looks for its document.
  QString helpDir_;
  std::unique_ptr<MainPresenter> presenter_;
};

}  // namespace kestrup
