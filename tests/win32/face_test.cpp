// The Windows face from the outside, as a user meets it: kestrup.exe is started on the demo file
// and driven by window messages only (buttons pressed with BM_CLICK, the memo read with
// WM_GETTEXT, the system's file dialogs and message boxes answered as a user would). Every file
// it writes is compared with what kestrup-cli.exe writes for the same step, and the pictures it
// shows with the CLI's pictures of the same images. The steps run in order on one kestrup.exe.
//   kestrup_face_test.exe KESTRUP.EXE KESTRUP-CLI.EXE SAMPLES-DIR
#include <gtest/gtest.h>
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "support/fixtures.h"
#include "support/shp_images.h"
#include "win32/control_ids.h"

namespace kestrup::testing {
namespace {

namespace fs = std::filesystem;
namespace ids = kestrup::win32;
using Bytes = std::vector<uint8_t>;

std::wstring gFacePath;
std::wstring gCliPath;
std::wstring gSamplesDir;

constexpr auto kPatience = std::chrono::seconds(20);

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// A path as the build machine names it (/work/...) in the form wine's Windows programs take.
std::wstring WindowsPath(std::wstring path) {
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

// Waits until `done` holds, looking every 20 ms; false when the patience runs out.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience = kPatience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::wstring ClassOf(HWND w) {
  wchar_t name[256] = L"";
  GetClassNameW(w, name, 256);
  return name;
}

// A window's text, asked for with WM_GETTEXT (which the system carries across processes).
std::wstring TextOf(HWND w) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &got);
  text.resize(got);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The visible top-level windows of a process whose class is `windowClass` (any when null) and
// whose caption starts with `caption` (any when null).
std::vector<HWND> TopWindows(DWORD pid, const wchar_t* windowClass, const wchar_t* caption) {
  struct Search {
    DWORD pid;
    const wchar_t* windowClass;
    const wchar_t* caption;
    std::vector<HWND> found;
  } search{pid, windowClass, caption, {}};
  EnumWindows(
      [](HWND w, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
        if (s->windowClass != nullptr && ClassOf(w) != s->windowClass) return TRUE;
        if (s->caption != nullptr && TextOf(w).rfind(s->caption, 0) != 0) return TRUE;
        s->found.push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The child of `parent` (at any depth) with the identifier `id`.
HWND ChildById(HWND parent, int id) {
  if (HWND direct = GetDlgItem(parent, id)) return direct;
  struct Search {
    int id;
    HWND found;
  } search{id, nullptr};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        if (GetDlgCtrlID(w) != s->id) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The first visible child of `parent` of that class.
HWND ChildByClass(HWND parent, const wchar_t* windowClass) {
  struct Search {
    const wchar_t* windowClass;
    HWND found;
  } search{windowClass, nullptr};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM l) -> BOOL {
        auto* s = reinterpret_cast<Search*>(l);
        if (!IsWindowVisible(w) || ClassOf(w) != s->windowClass) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

Bytes ReadAll(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::wstring& path, const Bytes& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// An uncompressed 24- or 32-bit bitmap as rows of 0xRRGGBB, top row first; empty when it is none.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

int32_t Le32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                              static_cast<uint32_t>(b[at + 3]) << 24);
}

Picture ReadBitmap(const Bytes& b) {
  Picture p;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return p;
  const int32_t offset = Le32(b, 10);
  const int32_t width = Le32(b, 18);
  const int32_t height = Le32(b, 22);
  const int bits = b[28] | b[29] << 8;
  if ((bits != 24 && bits != 32) || Le32(b, 30) != 0 || width <= 0 || height == 0) return p;
  const int rows = std::abs(height);
  const size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) / 4 * 4;
  if (offset + stride * rows > b.size()) return p;
  p.width = width;
  p.height = rows;
  p.pixels.resize(static_cast<size_t>(width) * rows);
  for (int y = 0; y < rows; ++y) {
    const size_t row = offset + stride * (height > 0 ? rows - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      const size_t at = row + static_cast<size_t>(x) * (bits / 8);
      p.pixels[static_cast<size_t>(y) * width + x] = b[at + 2] << 16 | b[at + 1] << 8 | b[at];
    }
  }
  return p;
}

// What the screen shows of a window's client area, raised above the others first.
Picture Screen(HWND w) {
  HWND top = GetAncestor(w, GA_ROOT);
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RECT r{};
  GetClientRect(w, &r);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  Picture p;
  p.width = r.right;
  p.height = r.bottom;
  if (p.width <= 0 || p.height <= 0) return Picture{};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, p.width, p.height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  const auto* px = static_cast<const uint32_t*>(bits);
  p.pixels.assign(px, px + static_cast<size_t>(p.width) * p.height);
  for (uint32_t& c : p.pixels) c &= 0xFFFFFF;
  SelectObject(memory, old);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return p;
}

// How many pixels of `expected` differ from the same place of `shown` (which may be larger); the
// first difference is described in `where`.
int Differences(const Picture& expected, const Picture& shown, std::string* where) {
  if (shown.width < expected.width || shown.height < expected.height) {
    *where = "the window shows " + std::to_string(shown.width) + " x " +
             std::to_string(shown.height) + ", less than the " + std::to_string(expected.width) +
             " x " + std::to_string(expected.height) + " picture";
    return expected.width * expected.height;
  }
  int count = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (expected.At(x, y) == shown.At(x, y)) continue;
      if (count++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %06X expected, %06X shown", x, y,
                      expected.At(x, y), shown.At(x, y));
        *where = text;
      }
    }
  }
  return count;
}

struct CliRun {
  DWORD exitCode = 1;
  std::string out;
};

std::wstring Quoted(const std::wstring& arg) {
  std::wstring q = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') q += L'\\';
    q += c;
  }
  return q + L"\"";
}

// Runs kestrup-cli.exe with `args` in `folder`; its exit code and stdout.
CliRun Cli(const std::vector<std::wstring>& args, const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  CliRun run;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = Quoted(gCliPath);
  for (const std::wstring& a : args) command += L" " + Quoted(a);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = writeEnd;
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, folder.c_str(), &start, &process);
  CloseHandle(writeEnd);
  if (started) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
      run.out.append(chunk, got);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(readEnd);
  return run;
}

// One running kestrup.exe and what the steps found out about it.
class Face {
 public:
  // Starts kestrup.exe in `folder` with `arguments` (already quoted as a command line).
  bool Start(const std::wstring& folder, const std::wstring& arguments) {
    std::wstring command = Quoted(gFacePath) + L" " + arguments;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &start, &process_))
      return false;
    WaitForInputIdle(process_.hProcess, 20000);
    return WaitUntil([&] { return (main_ = Top(ids::kMainFormClass)) != nullptr; });
  }

  ~Face() { Stop(); }

  // Closes the program as the user would, and ends it when it does not go.
  void Stop() {
    if (process_.hProcess == nullptr) return;
    if (main_ != nullptr) PostMessageW(main_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
      TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
    main_ = nullptr;
  }

  DWORD Pid() const { return process_.dwProcessId; }
  bool Running() const {
    return process_.hProcess != nullptr &&
           WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0;
  }
  HWND Main() const { return main_; }

  // The program's visible window of that class (and caption start), or null.
  HWND Top(const wchar_t* windowClass, const wchar_t* caption = nullptr) const {
    const std::vector<HWND> found = TopWindows(Pid(), windowClass, caption);
    return found.empty() ? nullptr : found.front();
  }

  HWND WaitTop(const wchar_t* windowClass, const wchar_t* caption = nullptr) const {
    HWND w = nullptr;
    WaitUntil([&] { return (w = Top(windowClass, caption)) != nullptr; });
    return w;
  }

  HWND Control(int id) const { return ChildById(main_, id); }

  std::vector<std::string> Memo() const { return Lines(Utf8(TextOf(Control(ids::kMessageMemo)))); }

  // Presses a button the way a click does; posted, so that a dialog it opens does not hold the
  // test up.
  void Press(HWND window, int id) const { PostMessageW(ChildById(window, id), BM_CLICK, 0, 0); }
  void Press(int id) const { Press(main_, id); }

  // Presses the button and waits until the memo has grown by `lines` lines; the new lines.
  std::vector<std::string> PressForLines(int id, size_t lines) const {
    const size_t before = Memo().size();
    Press(id);
    WaitUntil([&] { return Memo().size() >= before + lines || ErrorBox() != nullptr; });
    std::vector<std::string> memo = Memo();
    return std::vector<std::string>(
        memo.begin() + static_cast<std::ptrdiff_t>(std::min(before, memo.size())), memo.end());
  }

  // Types an image number into `Image #`.
  void SetImageNumber(int n) const {
    SendMessageW(Control(ids::kImageEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(std::to_wstring(n).c_str()));
  }

  HWND ErrorBox() const { return Top(L"#32770", ids::kErrorBoxCaption); }

  // The texts of the message boxes and dialogs the program shows, for failure messages.
  std::string OpenDialogs() const {
    std::string all;
    for (HWND d : TopWindows(Pid(), L"#32770", nullptr)) {
      all += "[" + Utf8(TextOf(d)) + ":";
      EnumChildWindows(
          d,
          [](HWND c, LPARAM l) -> BOOL {
            if (ClassOf(c) == L"Static")
              *reinterpret_cast<std::string*>(l) += " " + Utf8(TextOf(c));
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&all));
      all += "]";
    }
    return all.empty() ? "no dialog open" : all;
  }

  // Answers the file dialog titled `title` with `path`, as a user typing the name and pressing
  // the OK button; false when no such dialog came up.
  bool AnswerFileDialog(const wchar_t* title, const std::wstring& path) const {
    HWND dialog = WaitTop(L"#32770", title);
    if (dialog == nullptr) return false;
    // The name field: an edit of its own, or the edit inside the name's combo box.
    HWND name = ChildByClass(dialog, L"Edit");
    if (name == nullptr) return false;
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
  }

  // Closes the message box or dialog `box` with its button `id`.
  static bool Answer(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (button == nullptr) return false;
    PostMessageW(button, BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
  }

 private:
  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

// Drops `path` on `target` as the shell does, with a DROPFILES block (wide names) placed in the
// program's own memory, where its DragQueryFileW reads it.
bool DropFile(HWND target, DWORD pid, const std::wstring& path) {
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return false;
  std::vector<uint8_t> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof header);
  std::memcpy(block.data() + sizeof header, path.c_str(), path.size() * sizeof(wchar_t));
  void* remote =
      VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written =
      remote != nullptr && WriteProcessMemory(process, remote, block.data(), block.size(), nullptr);
  CloseHandle(process);
  return written && PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

// The path that a memo line "Wrote PATH" names.
std::optional<std::wstring> WrotePath(const std::vector<std::string>& lines,
                                      const std::string& name) {
  for (const std::string& line : lines) {
    if (line.rfind("Wrote ", 0) != 0) continue;
    const std::string path = line.substr(6);
    if (path.size() >= name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0)
      return Wide(path);
  }
  return std::nullopt;
}

bool Contains(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "\n  " + l;
  return all;
}

class FaceRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t temp[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, temp);
    folder_ = new std::wstring(std::wstring(temp) + L"kestrup-face-" +
                               std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(fs::path(*folder_) / L"samples");
    fs::copy_file(fs::path(gSamplesDir) / L"demo.shp",
                  fs::path(*folder_) / L"samples" / L"demo.shp");
    face_ = new Face;
  }

  static void TearDownTestSuite() {
    delete face_;
    face_ = nullptr;
    std::error_code ec;
    fs::remove_all(*folder_, ec);
    delete folder_;
  }

  void SetUp() override {
    if (HasFailure()) return;
  }

  static std::wstring In(const std::wstring& name) { return *folder_ + L"\\" + name; }
  static std::wstring Sample() { return In(L"samples\\demo.shp"); }

  // The CLI's run in the work folder, which must succeed.
  static std::string CliOk(const std::vector<std::wstring>& args) {
    const CliRun run = Cli(args, *folder_);
    EXPECT_EQ(run.exitCode, 0u) << "kestrup-cli " << Utf8(args.front()) << " failed";
    return run.out;
  }

  // The Shp Image picture against the CLI's picture of the same image, pixel for pixel.
  static void ExpectShpImageShows(const std::wstring& cliPicture) {
    const Picture expected = ReadBitmap(ReadAll(cliPicture));
    ASSERT_GT(expected.width, 0) << Utf8(cliPicture) << " is no bitmap";
    HWND viewer = face_->WaitTop(ids::kShpFormClass);
    ASSERT_NE(viewer, nullptr) << "no Shp Image window";
    HWND image = ChildById(viewer, ids::kShpImage);
    ASSERT_NE(image, nullptr) << "no ShpImage in the Shp Image window";
    std::string where;
    EXPECT_EQ(Differences(expected, Screen(image), &where), 0) << where;
  }

  static std::wstring* folder_;
  static Face* face_;
};

std::wstring* FaceRoad::folder_ = nullptr;
Face* FaceRoad::face_ = nullptr;

TEST_F(FaceRoad, StartsOnTheSampleAndTheTitlePictureEndsOnAClick) {
  ASSERT_TRUE(face_->Start(*folder_, L"samples\\demo.shp")) << "no TMainForm window came up";
  EXPECT_EQ(TextOf(face_->Main()), ids::kMainFormCaption);
  HWND intro = face_->Control(ids::kIntroImage);
  ASSERT_NE(intro, nullptr);
  if (IsWindowVisible(intro)) {
    PostMessageW(intro, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    PostMessageW(intro, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(intro); }, std::chrono::seconds(3)))
        << "the title picture stayed after a click";
  } else {
    ADD_FAILURE() << "the title picture was gone before the click";
  }
  // The start argument is loaded as "Load shp File" loads it: the lines info prints.
  std::vector<std::string> info = Lines(CliOk({L"info", L"samples\\demo.shp"}));
  ASSERT_GE(info.size(), 2u);
  info.erase(info.begin());
  EXPECT_TRUE(WaitUntil([&] { return Contains(face_->Memo(), info); }))
      << "memo:" << Joined(face_->Memo()) << "\nexpected:" << Joined(info);
}

// Loads `path` through "Load shp File" and its open dialog; true once the memo holds the lines
// info prints for it and a line naming it.
bool LoadThroughDialog(Face& face, const std::wstring& path, const std::wstring& cliName,
                       const std::wstring& folder, std::string* failure) {
  face.Press(ids::kLoadShpBtn);
  if (!face.AnswerFileDialog(L"Load shp file", path)) {
    *failure = "no dialog \"Load shp file\" to answer; " + face.OpenDialogs();
    return false;
  }
  std::vector<std::string> info = Lines(Cli({L"info", cliName}, folder).out);
  if (info.size() < 2) {
    *failure = "kestrup-cli info printed nothing";
    return false;
  }
  const std::string name = FileNamePart(info.front());
  info.erase(info.begin());
  const bool loaded = WaitUntil([&] {
    const std::vector<std::string> memo = face.Memo();
    return Contains(memo, info) && std::any_of(memo.begin(), memo.end(), [&](const std::string& l) {
             return l.size() >= name.size() &&
                    l.compare(l.size() - name.size(), name.size(), name) == 0;
           });
  });
  if (!loaded)
    *failure = "memo:" + Joined(face.Memo()) + "\nexpected a line ending in " + name + " and" +
               Joined(info) + "\n" + face.OpenDialogs();
  return loaded;
}

TEST_F(FaceRoad, LoadShpFileThroughTheOpenDialog) {
  ASSERT_TRUE(face_->Running());
  // Another file first, so that the memo tells the two loads apart; then the sample again.
  fs::copy_file(fs::path(Sample()), fs::path(In(L"samples\\copy.shp")),
                fs::copy_options::overwrite_existing);
  std::string failure;
  EXPECT_TRUE(
      LoadThroughDialog(*face_, In(L"samples\\copy.shp"), L"samples\\copy.shp", *folder_, &failure))
      << failure;
  EXPECT_TRUE(LoadThroughDialog(*face_, Sample(), L"samples\\demo.shp", *folder_, &failure))
      << failure;
}

TEST_F(FaceRoad, ShowDrawsWhatTheCliDraws) {
  ASSERT_TRUE(face_->Running());
  face_->SetImageNumber(30);
  const std::vector<std::string> added = face_->PressForLines(ids::kShowBtn, 1);
  const std::string report = CliOk({L"show", L"samples\\demo.shp", L"30", L"-o", L"cli-30.bmp"});
  EXPECT_EQ(added, Lines(report)) << face_->OpenDialogs();
  ExpectShpImageShows(In(L"cli-30.bmp"));
}

TEST_F(FaceRoad, PaletteDrawsWhatTheCliDraws) {
  ASSERT_TRUE(face_->Running());
  face_->Press(ids::kViewPalBtn);
  CliOk({L"palette", L"samples\\demo.shp", L"30", L"-o", L"cli-palette.bmp"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ExpectShpImageShows(In(L"cli-palette.bmp"));
}

TEST_F(FaceRoad, SaveAsBitmapWritesWhatTheCliWrites) {
  ASSERT_TRUE(face_->Running());
  face_->SetImageNumber(30);
  face_->PressForLines(ids::kShowBtn, 1);
  const size_t before = face_->Memo().size();
  face_->Press(ids::kWriteBmpBtn);
  ASSERT_TRUE(face_->AnswerFileDialog(L"Save Windows Bitmap", In(L"face-30.bmp")))
      << face_->OpenDialogs();
  EXPECT_TRUE(WaitUntil([&] { return face_->Memo().size() > before; }));
  EXPECT_EQ(face_->Memo().back(), "Wrote " + Utf8(In(L"face-30.bmp")));
  EXPECT_EQ(ReadAll(In(L"face-30.bmp")), ReadAll(In(L"cli-30.bmp")));
}

TEST_F(FaceRoad, CollageDrawsAndSavesWhatTheCliDoes) {
  ASSERT_TRUE(face_->Running());
  face_->SetImageNumber(1);
  const std::string report =
      CliOk({L"collage", L"samples\\demo.shp", L"--start", L"1", L"-o", L"cli-collage.bmp"});
  const std::vector<std::string> added =
      face_->PressForLines(ids::kCollageBtn, Lines(report).size());
  EXPECT_EQ(added, Lines(report)) << face_->OpenDialogs();
  ExpectShpImageShows(In(L"cli-collage.bmp"));
  face_->Press(ids::kSaveCollageBtn);
  ASSERT_TRUE(face_->AnswerFileDialog(L"Save collage as bitmap", In(L"face-collage.bmp")))
      << face_->OpenDialogs();
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(fs::path(In(L"face-collage.bmp"))); }));
  EXPECT_TRUE(WaitUntil(
      [&] { return ReadAll(In(L"face-collage.bmp")) == ReadAll(In(L"cli-collage.bmp")); }));
}

// The saved tank with a bar painted across it, in a colour of the palette and one that is not.
Bytes EditedBitmap(const Bytes& saved) {
  Bytes b = saved;
  const Picture p = ReadBitmap(saved);
  if (p.width == 0) return b;
  const int32_t offset = Le32(b, 10);
  const size_t stride = (static_cast<size_t>(p.width) * 3 + 3) / 4 * 4;
  for (int y = 10; y < 16 && y < p.height; ++y) {
    for (int x = 5; x < p.width - 5; ++x) {
      const size_t at = offset + stride * (p.height - 1 - y) + static_cast<size_t>(x) * 3;
      const uint32_t colour = x < p.width / 2 ? 0x2040C0 : 0x101010;
      b[at] = static_cast<uint8_t>(colour);
      b[at + 1] = static_cast<uint8_t>(colour >> 8);
      b[at + 2] = static_cast<uint8_t>(colour >> 16);
    }
  }
  return b;
}

TEST_F(FaceRoad, LoadTheEditedBitmapShowsItAsItIs) {
  ASSERT_TRUE(face_->Running());
  WriteAll(In(L"edited.bmp"), EditedBitmap(ReadAll(In(L"cli-30.bmp"))));
  face_->Press(ids::kLoadBmpBtn);
  ASSERT_TRUE(face_->AnswerFileDialog(L"Load bitmap", In(L"edited.bmp"))) << face_->OpenDialogs();
  HWND viewer = face_->WaitTop(ids::kBmpFormClass);
  ASSERT_NE(viewer, nullptr) << "no Bmp Image window; " << face_->OpenDialogs();
  const Picture expected = ReadBitmap(ReadAll(In(L"edited.bmp")));
  std::string where;
  EXPECT_EQ(Differences(expected, Screen(ChildById(viewer, ids::kBmpImage)), &where), 0) << where;
}

TEST_F(FaceRoad, ConvertWritesTheRecordAndFileTheCliWrites) {
  ASSERT_TRUE(face_->Running());
  face_->SetImageNumber(30);
  const std::vector<std::string> added = face_->PressForLines(ids::kCvtBmpBtn, 2);
  CliOk({L"convert", L"edited.bmp", L"--like", L"samples\\demo.shp", L"30", L"--record", L"cli.sdf",
         L"--shp", L"cli-one.shp", L"-o", L"cli-converted.bmp"});
  const auto record = WrotePath(added, "New_shp.sdf");
  const auto one = WrotePath(added, "New_shp.shp");
  ASSERT_TRUE(record && one) << "memo lines:" << Joined(added) << "\n" << face_->OpenDialogs();
  EXPECT_EQ(ReadAll(*record), ReadAll(In(L"cli.sdf")));
  EXPECT_EQ(ReadAll(*one), ReadAll(In(L"cli-one.shp")));
  ExpectShpImageShows(In(L"cli-converted.bmp"));
}

TEST_F(FaceRoad, ReplaceWritesBignewAsTheCliWrites) {
  ASSERT_TRUE(face_->Running());
  const std::vector<std::string> added = face_->PressForLines(ids::kInsertBtn, 1);
  const auto bignew = WrotePath(added, "Bignew.shp");
  ASSERT_TRUE(bignew) << "memo lines:" << Joined(added) << "\n" << face_->OpenDialogs();
  EXPECT_EQ(*bignew, In(L"samples\\Bignew.shp"));
  EXPECT_TRUE(Contains(face_->Memo(), {"Replaced image #30"})) << Joined(face_->Memo());
  CliOk({L"replace", L"samples\\demo.shp", L"30", L"cli.sdf", L"-o", L"cli-replaced.shp"});
  EXPECT_EQ(ReadAll(*bignew), ReadAll(In(L"cli-replaced.shp")));
}

TEST_F(FaceRoad, AppendAsksAboutBignewAndAppliesToIt) {
  ASSERT_TRUE(face_->Running());
  face_->Press(ids::kAddBtn);
  HWND question = face_->WaitTop(L"#32770", ids::kQuestionCaption);
  ASSERT_NE(question, nullptr) << "no question about Bignew.shp; " << face_->OpenDialogs()
                               << "; memo:" << Joined(face_->Memo());
  EXPECT_EQ(TextOf(GetDlgItem(question, ids::kQuestionFirstButtonId)), L"Apply to Bignew.shp");
  ASSERT_TRUE(Face::Answer(question, ids::kQuestionFirstButtonId));
  // Bignew.shp, with the replaced image, is loaded and gets the new image as its 37th.
  EXPECT_TRUE(WaitUntil([&] { return Contains(face_->Memo(), {"Appended image #37"}); }))
      << "memo:" << Joined(face_->Memo());
  CliOk({L"append", L"cli-replaced.shp", L"cli.sdf", L"-o", L"cli-appended.shp"});
  EXPECT_EQ(ReadAll(In(L"samples\\Bignew.shp")), ReadAll(In(L"cli-appended.shp")))
      << "memo:" << Joined(face_->Memo());
}

TEST_F(FaceRoad, HeaderFixShowAndWriteAsTheCliDoes) {
  ASSERT_TRUE(face_->Running());
  // The loaded file is now Bignew.shp; image 13 has the negative Left and Top of an SP icon.
  const std::wstring loaded = In(L"samples\\Bignew.shp");
  fs::copy_file(fs::path(loaded), fs::path(In(L"cli-fixed.shp")),
                fs::copy_options::overwrite_existing);
  face_->SetImageNumber(13);
  face_->Press(ids::kSPFixBtn);
  HWND fix = face_->WaitTop(ids::kSPFixClass, ids::kSPFixCaption);
  ASSERT_NE(fix, nullptr) << face_->OpenDialogs();
  face_->Press(fix, ids::kMagShowBtn);
  const std::vector<std::string> report = Lines(CliOk({L"sp-show", L"cli-fixed.shp", L"13"}));
  // "X Size 49 49": the name, the old value, the new one, for the eight values in order.
  const int newEdits[] = {ids::kNewXSizeEdit, ids::kNewYSizeEdit, ids::kNewXOffsEdit,
                          ids::kNewYOffsEdit, ids::kNewLeftEdit,  ids::kNewTopEdit,
                          ids::kNewRightEdit, ids::kNewBottomEdit};
  const int oldEdits[] = {ids::kOldXSizeEdit, ids::kOldYSizeEdit, ids::kOldXOffsEdit,
                          ids::kOldYOffsEdit, ids::kOldLeftEdit,  ids::kOldTopEdit,
                          ids::kOldRightEdit, ids::kOldBottomEdit};
  const char* names[] = {"X Size", "Y Size", "X Offs", "Y Offs", "Left", "Top", "Right", "Bottom"};
  EXPECT_TRUE(WaitUntil([&] { return !TextOf(ChildById(fix, newEdits[0])).empty(); }));
  std::vector<std::wstring> values;
  for (int i = 0; i < 8; ++i) {
    const std::string shown = std::string(names[i]) + " " +
                              Utf8(TextOf(ChildById(fix, oldEdits[i]))) + " " +
                              Utf8(TextOf(ChildById(fix, newEdits[i])));
    EXPECT_TRUE(std::find(report.begin(), report.end(), shown) != report.end())
        << shown << " is not among the CLI's lines:" << Joined(report);
    values.push_back(TextOf(ChildById(fix, newEdits[i])));
  }
  // Write changes the loaded file in place, as sp-write changes the copy.
  face_->Press(fix, ids::kWriteBtn);
  std::vector<std::wstring> args{L"sp-write", L"cli-fixed.shp", L"13"};
  args.insert(args.end(), values.begin(), values.end());
  CliOk(args);
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(loaded) == ReadAll(In(L"cli-fixed.shp")); }))
      << face_->OpenDialogs();
  PostMessageW(fix, WM_CLOSE, 0, 0);
}

TEST_F(FaceRoad, HelpOpensTheHelpDocument) {
  ASSERT_TRUE(face_->Running());
  face_->Press(ids::kHelpBtn);
  HWND help = face_->WaitTop(ids::kHelpClass);
  ASSERT_NE(help, nullptr) << "no help window; " << face_->OpenDialogs();
  EXPECT_EQ(TextOf(help).rfind(ids::kHelpCaption, 0), 0u);
  EXPECT_NE(Utf8(TextOf(ChildById(help, ids::kHelpText))).find("Kestrup"), std::string::npos);
  PostMessageW(help, WM_CLOSE, 0, 0);
}

TEST_F(FaceRoad, AboutShowsTheProgramsText) {
  ASSERT_TRUE(face_->Running());
  face_->Press(ids::kAboutBtn);
  HWND about = face_->WaitTop(L"#32770", ids::kAboutCaption);
  ASSERT_NE(about, nullptr) << face_->OpenDialogs();
  std::string text;
  EnumChildWindows(
      about,
      [](HWND c, LPARAM l) -> BOOL {
        if (ClassOf(c) == L"Static") *reinterpret_cast<std::string*>(l) += Utf8(TextOf(c));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  EXPECT_NE(text.find("PG Kestrup\nthe shp file editor, Version 0.48f\nfor the sprites of Panzer "
                      "General\nand Steel Panthers"),
            std::string::npos)
      << text;
  EXPECT_TRUE(Face::Answer(about, IDOK));
}

TEST_F(FaceRoad, StopProcessEndsACollageOfALargeFile) {
  ASSERT_TRUE(face_->Running());
  // 2000 small images: more than a collage draws in the time a message takes to arrive.
  const Bytes large = BuildShp(SolidImages(2000, 12, 10));
  WriteAll(In(L"large.shp"), large);
  std::string failure;
  ASSERT_TRUE(LoadThroughDialog(*face_, In(L"large.shp"), L"large.shp", *folder_, &failure))
      << failure;
  face_->SetImageNumber(1);
  const size_t before = face_->Memo().size();
  // Both clicks wait in the queue: the stop is read by the first look at the messages that the
  // collage's drawing takes.
  face_->Press(ids::kCollageBtn);
  face_->Press(ids::kCancelBtn);
  const std::string whole =
      Lines(CliOk({L"collage", L"large.shp", L"-o", L"cli-large.bmp"})).back();
  EXPECT_TRUE(WaitUntil([&] { return face_->Memo().size() > before; }))
      << "the collage said nothing (the whole one says " << whole
      << "); memo:" << Joined(face_->Memo());
  const std::vector<std::string> memo = face_->Memo();
  ASSERT_FALSE(memo.empty());
  EXPECT_EQ(memo.back().rfind("Stopped at image #", 0), 0u)
      << memo.back() << " (the whole collage: " << whole << ")";
  // What the window shows is less than the whole collage.
  const Picture full = ReadBitmap(ReadAll(In(L"cli-large.bmp")));
  HWND viewer = face_->WaitTop(ids::kShpFormClass);
  ASSERT_NE(viewer, nullptr);
  std::string where;
  EXPECT_GT(Differences(full, Screen(ChildById(viewer, ids::kShpImage)), &where), 0)
      << "the stopped collage shows every image";
}

TEST_F(FaceRoad, ANameOutsideAsciiLoadsFromTheCommandLine) {
  face_->Stop();
  const std::wstring name = L"Panzer \u00DC \u6226\u8ECA.shp";
  fs::copy_file(fs::path(Sample()), fs::path(In(name)), fs::copy_options::overwrite_existing);
  Face other;
  ASSERT_TRUE(other.Start(*folder_, Quoted(name)));
  std::vector<std::string> info = Lines(CliOk({L"info", name}));
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front(), Utf8(name)) << "the CLI printed the name wrongly";
  info.erase(info.begin());
  EXPECT_TRUE(WaitUntil([&] { return Contains(other.Memo(), info); }))
      << "memo:" << Joined(other.Memo()) << "\n"
      << other.OpenDialogs();
  const std::vector<std::string> memo = other.Memo();
  EXPECT_TRUE(std::any_of(
      memo.begin(), memo.end(),
      [&](const std::string& line) { return line.find(Utf8(name)) != std::string::npos; }))
      << "no memo line names " << Utf8(name) << ":" << Joined(memo);
  // And a bitmap saved under such a name.
  other.SetImageNumber(3);
  other.PressForLines(ids::kShowBtn, 1);
  other.Press(ids::kWriteBmpBtn);
  const std::wstring bitmap = In(L"Bild \u00DC \u6226.bmp");
  ASSERT_TRUE(other.AnswerFileDialog(L"Save Windows Bitmap", bitmap)) << other.OpenDialogs();
  CliOk({L"show", name, L"3", L"-o", L"cli-3.bmp"});
  EXPECT_TRUE(WaitUntil([&] { return ReadAll(bitmap) == ReadAll(In(L"cli-3.bmp")); }));
  // A shp file of such a name dropped on the main window loads as one chosen in the dialog.
  const std::wstring dropped = In(L"Zweite \u00C4 \u6226.shp");
  fs::copy_file(fs::path(Sample()), fs::path(dropped), fs::copy_options::overwrite_existing);
  ASSERT_TRUE(DropFile(other.Main(), other.Pid(), dropped));
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<std::string> lines = other.Memo();
    return Contains(lines, info) &&
           std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
             return line.find(Utf8(L"Zweite \u00C4 \u6226.shp")) != std::string::npos;
           });
  })) << "memo:"
      << Joined(other.Memo()) << "\n"
      << other.OpenDialogs();
}

}  // namespace
}  // namespace kestrup::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The three paths come as wide characters, whatever the code page.
  int wideCount = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  std::vector<std::wstring> rest;
  for (int i = 1; i < wideCount; ++i) {
    if (std::wcsncmp(wide[i], L"--gtest", 7) != 0) rest.emplace_back(wide[i]);
  }
  LocalFree(wide);
  if (rest.size() != 3) {
    std::fprintf(stderr, "usage: kestrup_face_test KESTRUP.EXE KESTRUP-CLI.EXE SAMPLES-DIR\n");
    return 2;
  }
  kestrup::testing::gFacePath = kestrup::testing::WindowsPath(rest[0]);
  kestrup::testing::gCliPath = kestrup::testing::WindowsPath(rest[1]);
  kestrup::testing::gSamplesDir = kestrup::testing::WindowsPath(rest[2]);
  return RUN_ALL_TESTS();
}
