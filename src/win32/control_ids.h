// The windows of kestrup.exe and the identifier of every control in them, by the names the user,
// the Qt face and the tests know them by. Shared with the programs that drive kestrup.exe by window
// messages: find a window with FindWindowW(class, nullptr), a control with GetDlgItem(window, id).
// Plain C++ only (no Windows header), so any program can include it.
#pragma once

#include <cstddef>
#include <string_view>

namespace kestrup::win32 {

// Window classes, one per window. The viewers' titles also name the file and image they show, so
// find them by class; the main window and the header fix window keep their captions.
inline constexpr const wchar_t* kMainFormClass = L"TMainForm";
inline constexpr const wchar_t* kShpFormClass = L"TShpForm";
inline constexpr const wchar_t* kBmpFormClass = L"TBmpForm";
inline constexpr const wchar_t* kSPFixClass = L"TSPFix";
inline constexpr const wchar_t* kHelpClass = L"TKestrupHelp";

// Captions. A viewer's caption starts with its own and adds " - " and what it shows (a file and
// image number, a collage, the palette, a picture's name) once it shows something.
inline constexpr const wchar_t* kMainFormCaption = L"Kestrup";
inline constexpr const wchar_t* kShpFormCaption = L"Shp Image";
inline constexpr const wchar_t* kBmpFormCaption = L"Bmp Image";
inline constexpr const wchar_t* kSPFixCaption = L"Fix SP Header (Experimental)";
inline constexpr const wchar_t* kHelpCaption = L"Kestrup Help";

// Message boxes (the system's dialog class "#32770"): failures, About, and the question asked
// before a change is written to a Bignew.shp that already exists.
inline constexpr const wchar_t* kErrorBoxCaption = L"Sorry, an error!";
inline constexpr const wchar_t* kAboutCaption = L"About PG Kestrup";
inline constexpr const wchar_t* kQuestionCaption = L"Kestrup";
// The buttons of a question get these identifiers in the order they are offered (for Bignew.shp:
// "Apply to Bignew.shp", "Overwrite", "Cancel").
inline constexpr int kQuestionFirstButtonId = 100;

// TMainForm.
inline constexpr int kEditLbl = 1001;
inline constexpr int kLabel1 = 1002;
inline constexpr int kLoadShpBtn = 1010;
inline constexpr int kShowBtn = 1011;
inline constexpr int kWriteBmpBtn = 1012;
inline constexpr int kLoadBmpBtn = 1013;
inline constexpr int kCvtBmpBtn = 1014;
inline constexpr int kInsertBtn = 1015;
inline constexpr int kAddBtn = 1016;
inline constexpr int kLoadPalBtn = 1017;
inline constexpr int kViewPalBtn = 1018;
inline constexpr int kCollageBtn = 1019;
inline constexpr int kSaveCollageBtn = 1020;
inline constexpr int kHelpBtn = 1021;
inline constexpr int kAboutBtn = 1022;
inline constexpr int kCancelBtn = 1023;
inline constexpr int kSPFixBtn = 1024;
inline constexpr int kIntroImage = 1030;
inline constexpr int kMessageMemo = 1031;
inline constexpr int kImageUpDown = 1032;
inline constexpr int kImageEdit = 1033;
inline constexpr int kHeaderCB = 1034;
inline constexpr int kSPNoFlashCB = 1035;
inline constexpr int kFullPalCB = 1036;
// The splash timer (SetTimer's identifier on the main window, not a control).
inline constexpr int kTimer1 = 1040;

// TShpForm and TBmpForm: the picture, a child window with the scroll bars.
inline constexpr int kShpImage = 2001;
inline constexpr int kBmpImage = 3001;

// TSPFix.
inline constexpr int kMagImage = 4001;
inline constexpr int kSPLabel1 = 4011;  // "X Size"; Label1 .. Label12 follow in order
inline constexpr int kSPLabel12 = 4022;
inline constexpr int kNumberLbl = 4023;
inline constexpr int kNameLbl = 4024;
inline constexpr int kOldXSizeEdit = 4030;
inline constexpr int kOldYSizeEdit = 4031;
inline constexpr int kOldXOffsEdit = 4032;
inline constexpr int kOldYOffsEdit = 4033;
inline constexpr int kOldLeftEdit = 4034;
inline constexpr int kOldTopEdit = 4035;
inline constexpr int kOldRightEdit = 4036;
inline constexpr int kOldBottomEdit = 4037;
inline constexpr int kNewXSizeEdit = 4040;
inline constexpr int kNewYSizeEdit = 4041;
inline constexpr int kNewXOffsEdit = 4042;
inline constexpr int kNewYOffsEdit = 4043;
inline constexpr int kNewLeftEdit = 4044;
inline constexpr int kNewTopEdit = 4045;
inline constexpr int kNewRightEdit = 4046;
inline constexpr int kNewBottomEdit = 4047;
inline constexpr int kXUpDown = 4050;
inline constexpr int kMagShowBtn = 4051;
inline constexpr int kWidthEdit = 4052;
inline constexpr int kHeightEdit = 4053;
inline constexpr int kYUpDown = 4054;
inline constexpr int kWriteBtn = 4055;

// The help window's text.
inline constexpr int kHelpText = 5001;

// One control: the class of its window, its name there, its identifier.
struct ControlEntry {
  const wchar_t* windowClass;
  const char* name;
  int id;
};

inline constexpr ControlEntry kControls[] = {
    {kMainFormClass, "EditLbl", kEditLbl},
    {kMainFormClass, "Label1", kLabel1},
    {kMainFormClass, "LoadShpBtn", kLoadShpBtn},
    {kMainFormClass, "ShowBtn", kShowBtn},
    {kMainFormClass, "WriteBmpBtn", kWriteBmpBtn},
    {kMainFormClass, "LoadBmpBtn", kLoadBmpBtn},
    {kMainFormClass, "CvtBmpBtn", kCvtBmpBtn},
    {kMainFormClass, "InsertBtn", kInsertBtn},
    {kMainFormClass, "AddBtn", kAddBtn},
    {kMainFormClass, "LoadPalBtn", kLoadPalBtn},
    {kMainFormClass, "ViewPalBtn", kViewPalBtn},
    {kMainFormClass, "CollageBtn", kCollageBtn},
    {kMainFormClass, "SaveCollageBtn", kSaveCollageBtn},
    {kMainFormClass, "HelpBtn", kHelpBtn},
    {kMainFormClass, "AboutBtn", kAboutBtn},
    {kMainFormClass, "CancelBtn", kCancelBtn},
    {kMainFormClass, "SPFixBtn", kSPFixBtn},
    {kMainFormClass, "IntroImage", kIntroImage},
    {kMainFormClass, "MessageMemo", kMessageMemo},
    {kMainFormClass, "ImageUpDown", kImageUpDown},
    {kMainFormClass, "ImageEdit", kImageEdit},
    {kMainFormClass, "HeaderCB", kHeaderCB},
    {kMainFormClass, "SPNoFlashCB", kSPNoFlashCB},
    {kMainFormClass, "FullPalCB", kFullPalCB},
    {kShpFormClass, "ShpImage", kShpImage},
    {kBmpFormClass, "BmpImage", kBmpImage},
    {kSPFixClass, "MagImage", kMagImage},
    {kSPFixClass, "Label1", kSPLabel1 + 0},
    {kSPFixClass, "Label2", kSPLabel1 + 1},
    {kSPFixClass, "Label3", kSPLabel1 + 2},
    {kSPFixClass, "Label4", kSPLabel1 + 3},
    {kSPFixClass, "Label5", kSPLabel1 + 4},
    {kSPFixClass, "Label6", kSPLabel1 + 5},
    {kSPFixClass, "Label7", kSPLabel1 + 6},
    {kSPFixClass, "Label8", kSPLabel1 + 7},
    {kSPFixClass, "Label9", kSPLabel1 + 8},
    {kSPFixClass, "Label10", kSPLabel1 + 9},
    {kSPFixClass, "Label11", kSPLabel1 + 10},
    {kSPFixClass, "Label12", kSPLabel12},
    {kSPFixClass, "NumberLbl", kNumberLbl},
    {kSPFixClass, "NameLbl", kNameLbl},
    {kSPFixClass, "OldXSizeEdit", kOldXSizeEdit},
    {kSPFixClass, "OldYSizeEdit", kOldYSizeEdit},
    {kSPFixClass, "OldXOffsEdit", kOldXOffsEdit},
    {kSPFixClass, "OldYOffsEdit", kOldYOffsEdit},
    {kSPFixClass, "OldLeftEdit", kOldLeftEdit},
    {kSPFixClass, "OldTopEdit", kOldTopEdit},
    {kSPFixClass, "OldRightEdit", kOldRightEdit},
    {kSPFixClass, "OldBottomEdit", kOldBottomEdit},
    {kSPFixClass, "NewXSizeEdit", kNewXSizeEdit},
    {kSPFixClass, "NewYSizeEdit", kNewYSizeEdit},
    {kSPFixClass, "NewXOffsEdit", kNewXOffsEdit},
    {kSPFixClass, "NewYOffsEdit", kNewYOffsEdit},
    {kSPFixClass, "NewLeftEdit", kNewLeftEdit},
    {kSPFixClass, "NewTopEdit", kNewTopEdit},
    {kSPFixClass, "NewRightEdit", kNewRightEdit},
    {kSPFixClass, "NewBottomEdit", kNewBottomEdit},
    {kSPFixClass, "XUpDown", kXUpDown},
    {kSPFixClass, "MagShowBtn", kMagShowBtn},
    {kSPFixClass, "WidthEdit", kWidthEdit},
    {kSPFixClass, "HeightEdit", kHeightEdit},
    {kSPFixClass, "YUpDown", kYUpDown},
    {kSPFixClass, "WriteBtn", kWriteBtn},
    {kHelpClass, "HelpText", kHelpText},
};

// The identifier of the control `name` in the window of class `windowClass`, or 0 when there is
// none by that name.
constexpr int ControlId(std::wstring_view windowClass, std::string_view name) {
  for (const ControlEntry& entry : kControls) {
    if (windowClass == entry.windowClass && name == entry.name) return entry.id;
  }
  return 0;
}

static_assert(ControlId(kMainFormClass, "ImageEdit") == kImageEdit);
static_assert(ControlId(kSPFixClass, "Label12") == kSPLabel12);

}  // namespace kestrup::win32
