// The four windows of kestrup.exe: TMainForm, TShpForm, TBmpForm and TSPFix, with their controls
// named as the user and the tests know them (control_ids.h gives each control's identifier).
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/header_fix.h"
#include "app/main_presenter.h"
#include "app/main_view.h"
#include "artwork.h"
#include "core/painters.h"
#include "core/status.h"
#include "core/working_state.h"
#include "picture.h"

namespace kestrup::win32 {

// A window of the program: its class, its handle, and the messages it answers itself.
class Form {
 public:
  virtual ~Form() = default;
  HWND Handle() const { return window_; }
  // Brings the window to the screen and to the front.
  void ShowAndRaise();

 protected:
  static void RegisterFormClass(const wchar_t* className, HINSTANCE instance);
  // Makes the window with a client area of the given size (outer position x, y).
  void Create(const wchar_t* className, const wchar_t* caption, DWORD style, int x, int y,
              int clientWidth, int clientHeight);
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A viewer: one 640 x 480 picture in a window of its own, zoomed and scrolled by the user.
class ViewerForm : public Form, public ViewerView {
 public:
  // `slot` 0 opens beside the main window, 1 a little lower.
  ViewerForm(const wchar_t* className, const wchar_t* caption, int pictureId, uint32_t fill, int x,
             int y, int slot);
  Canvas& Picture() override { return picture_; }
  // Shows the window with this title, beside the main window (within the screen) the first
  // time, then where the user left it, and brings it to the front.
  void Present(const std::string& title) override;
  HWND PictureWindow() const { return view_; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  DibPicture picture_;
  HWND view_ = nullptr;
  int slot_ = 0;
  bool placed_ = false;
};

// The main window: draws what its presenter tells it and hands every event to it.
class MainForm : public Form, public MainView {
 public:
  MainForm();

  // The controls.
  HWND EditLbl{}, Label1{};
  HWND LoadShpBtn{}, ShowBtn{}, WriteBmpBtn{}, LoadBmpBtn{}, CvtBmpBtn{}, InsertBtn{}, AddBtn{};
  HWND LoadPalBtn{}, ViewPalBtn{}, CollageBtn{}, SaveCollageBtn{}, HelpBtn{}, AboutBtn{},
      CancelBtn{}, SPFixBtn{};
  HWND IntroImage{}, MessageMemo{}, ImageUpDown{}, ImageEdit{}, HeaderCB{}, SPNoFlashCB{},
      FullPalCB{};

  int SplashTicks = 0;

  // The start: the title picture in front, its timer running, then the presenter's start.
  void FormCreate(MainPresenter& presenter, const std::vector<std::string>& arguments);
  void IntroImageClick();
  void Timer1Timer();
  bool SplashShown() const;
  // Keys of the main window wherever its focus is: the shortcuts, F1, Page Up and Down, Enter on
  // a button or in ImageEdit, and the keys that end the title picture. True when used.
  bool TranslateKey(const MSG& message);

  // MainView.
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

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Button {
    HWND* member;
    Action action;
    std::wstring name;
    const char* hint;
    int id;
    int left;
    int top;
    Glyph glyph;
    Glyph disabled;
  };
  void CreateControls();
  HWND AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id, int x,
                int y, int w, int h);
  void AddButton(Button& button);
  void SetSplashControlsVisible(bool visible);
  void DrawButton(const DRAWITEMSTRUCT& item);
  void Layout(int clientWidth, int clientHeight);
  // A button pressed (by the mouse, Space, Enter or its shortcut): its action, run by the
  // presenter.
  void Run(Action action);
  HWND ButtonOf(Action action) const;
  HWND BoxOf(Option option) const;

  MainPresenter* presenter_ = nullptr;
  std::vector<Button> buttons_;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  HFONT memoFont_ = nullptr;
  std::unique_ptr<DibPicture> splash_;
};

// The header fix window: draws what its presenter tells it and hands every event to it.
class SPFixForm : public Form, public HeaderFixView {
 public:
  SPFixForm();
  void SetPresenter(HeaderFixPresenter* presenter) { presenter_ = presenter; }

  HWND MagImage{};
  std::array<HWND, 12> Labels{};
  HWND NumberLbl{}, NameLbl{};
  std::array<HWND, 8> OldEdits{};
  std::array<HWND, 8> NewEdits{};
  HWND XUpDown{}, MagShowBtn{}, WidthEdit{}, HeightEdit{}, YUpDown{}, WriteBtn{};

  // HeaderFixView.
  void ShowError(const std::string& message) override;
  void SetNameLabel(const std::string& text) override;
  void SetNumberLabel(const std::string& text) override;
  void SetOldValue(int field, const std::string& text) override;
  void SetNewValue(int field, const std::string& text) override;
  std::string NewValueText(int field) const override;
  void SetSize(int width, int height) override;
  void SetGuidePositions(int column, int line) override;
  void SetWriteEnabled(bool enabled) override;
  Canvas& MagPicture() override { return mag_; }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                int h);
  HWND AddLabel(int id, const wchar_t* caption, int x, int y);
  HWND AddEdit(int id, int x, int y, bool readOnly);
  // A designed size at the screen's text size: this window scales with it.
  int S(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

  HeaderFixPresenter* presenter_ = nullptr;
  UINT dpi_ = 96;
  HFONT font_ = nullptr;
  DibPicture mag_;
};

// The program's windows and working state, made by CreateForms.
extern MainForm* Main;
extern ViewerForm* ShpForm;
extern ViewerForm* BmpForm;
extern SPFixForm* SPFix;
WorkingState& State();

// Registers the classes and creates TMainForm, TShpForm, TBmpForm and TSPFix in this order; shows
// the main window and loads a shp file named on the command line.
void CreateForms(HINSTANCE instance, const std::vector<std::string>& arguments);

// One message as the event loop handles it: the main window's keys, moving between controls,
// then the window's own handling.
void HandleMessage(MSG& message);
// Runs every message waiting in the queue (the painters' hook), as the event loop would.
void PumpMessages();

// The box that shows what escaped a handler (an exception's text).
void ShowException(HWND owner, const char* what);

// Sets a label's text and sizes it to the text in its font, so that no caption is cut off.
void SetLabelText(HWND label, const std::wstring& text);
std::wstring WindowText(HWND window);

}  // namespace kestrup::win32
