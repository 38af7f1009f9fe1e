// The four windows of kestrup.exe: TMainForm, TShpForm, TBmpForm and TSPFix, with their controls
// named as the user and the tests know them (control_ids.h gives each control's identifier).
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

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
class ViewerForm : public Form {
 public:
  ViewerForm(const wchar_t* className, const wchar_t* caption, int pictureId, uint32_t fill, int x,
             int y);
  DibPicture& Picture() { return picture_; }
  HWND PictureWindow() const { return view_; }
  // The caption: the window's own, and after a dash what it shows (nothing: the caption alone).
  void SetShowing(const std::string& what);
  // Shows the window beside `beside` (within the screen) the first time, then where the user
  // left it, and brings it to the front.
  void ShowBeside(HWND beside, int slot);

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  std::wstring caption_;
  DibPicture picture_;
  HWND view_ = nullptr;
  bool placed_ = false;
};

// The main window.
class MainForm : public Form {
 public:
  // Builds the controls in their designed places, then runs FormCreate with `arguments` (0 the
  // program's full path).
  explicit MainForm(const std::vector<std::string>& arguments);

  // The controls.
  HWND EditLbl{}, Label1{};
  HWND LoadShpBtn{}, ShowBtn{}, WriteBmpBtn{}, LoadBmpBtn{}, CvtBmpBtn{}, InsertBtn{}, AddBtn{};
  HWND LoadPalBtn{}, ViewPalBtn{}, CollageBtn{}, SaveCollageBtn{}, HelpBtn{}, AboutBtn{},
      CancelBtn{}, SPFixBtn{};
  HWND IntroImage{}, MessageMemo{}, ImageUpDown{}, ImageEdit{}, HeaderCB{}, SPNoFlashCB{},
      FullPalCB{};

  int SplashTicks = 0;

  // What the handlers tell the window.
  void AddMemoLine(const std::string& line);
  void ClearMemo();
  void ReportWritten(const std::string& path);
  ReportSink MemoSink();
  PaintHooks Hooks();
  void SetEditCaption(const std::string& caption);
  std::string EditCaption() const;
  void Enable(HWND button);
  bool Checked(HWND box) const;
  void SetChecked(HWND box, bool checked);
  int ImagePosition() const;
  std::wstring ImageText() const;
  void SetImageRange(int low, int high);
  void SetImagePosition(int position);
  bool ReportFailure(const Status& status);

  // The handlers.
  void FormCreate(const std::vector<std::string>& arguments);
  // The palette file and the shp file named on the command line.
  void StartArguments(const std::vector<std::string>& arguments);
  void IntroImageClick();
  void Timer1Timer();
  void LoadShpBtnClick();
  void LoadShpPath(const std::string& path);
  void LoadStartShpFile();
  void ShowBtnClick();
  void CollageBtnClick();
  void LoadPalBtnClick();
  void ShowPaletteBtnClick();
  void HelpBtnClick();
  void AboutBtnClick();
  void CancelBtnClick();
  void SPFixBtnClick();
  void WriteBmpBtnClick();
  void SaveImageBtnClick();
  void LoadBmpBtnClick();
  void CvtBmpBtnClick();
  void InsertBtnClick();
  void AddBtnClick();
  void DropBmpFile(const std::string& path);
  void DropPalFile(const std::string& path);
  void Drop(const std::string& path);
  void ImageEditReturn();
  void CollagePick(int x, int y, bool twice);

  // Keys of the main window wherever its focus is: the shortcuts, F1, Page Up and Down, Enter on
  // a button or in ImageEdit, and the keys that end the title picture. True when used.
  bool TranslateKey(const MSG& message);
  bool SplashShown() const;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Button {
    HWND* member;
    const wchar_t* name;
    const char* hint;
    int id;
    int left;
    int top;
    Glyph glyph;
    Glyph disabled;
  };
  void CreateControls();
  void CreateSpeedButtons();
  HWND AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id, int x,
                int y, int w, int h);
  void SetSplashControlsVisible(bool visible);
  void DrawButton(const DRAWITEMSTRUCT& item);
  void Layout(int clientWidth, int clientHeight);
  void OnCommand(int id);
  void ClearShpView();
  void ShowShpForm(const std::string& showing);
  void ClearBmpView();

  std::vector<Button> buttons_;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  HFONT memoFont_ = nullptr;
  std::unique_ptr<DibPicture> splash_;
  std::string startShpFile_;
  std::vector<CollageTile> collageTiles_;
  struct ConvertedFor {
    std::string file;
    int number = 0;
    bool ownBlock = false;
  } convertedFor_;
};

// The header fix window.
class SPFixForm : public Form {
 public:
  SPFixForm();

  HWND MagImage{};
  std::array<HWND, 12> Labels{};
  HWND NumberLbl{}, NameLbl{};
  std::array<HWND, 8> OldEdits{};
  std::array<HWND, 8> NewEdits{};
  HWND XUpDown{}, MagShowBtn{}, WidthEdit{}, HeightEdit{}, YUpDown{}, WriteBtn{};

  void FormActivate();
  void MagShowBtnClick();
  void XUpDownClick(bool up);
  void YUpDownClick(bool up);
  void WriteBtnClick();

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND AddChild(const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w,
                int h);
  HWND AddLabel(int id, const wchar_t* caption, int x, int y);
  HWND AddEdit(int id, int x, int y, bool readOnly);
  // A designed size at the screen's text size: this window scales with it.
  int S(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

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

// Sets a label's text and sizes it to the text in its font, so that no caption is cut off.
void SetLabelText(HWND label, const std::wstring& text);
std::wstring WindowText(HWND window);

}  // namespace kestrup::win32
