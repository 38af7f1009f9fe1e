// The program entry: the four windows and the event loop.
// windows.h comes first: the other Windows headers build on it.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "forms.h"
#include "text.h"

namespace {

// The command line as UTF-8 words; word 0 is the program's full path, however it was started.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(kestrup::win32::Narrow(words[i]));
  LocalFree(words);
  if (out.empty()) out.emplace_back();
  return out;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS |
                                                      ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  try {
    kestrup::win32::CreateForms(instance, Arguments());
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) kestrup::win32::HandleMessage(message);
  } catch (const std::exception& e) {
    kestrup::win32::ShowException(nullptr, e.what());
  }
  return 0;
}
