// The program entry: the application object, the four windows, the event loop.
#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <string>
#include <thread>
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <dlfcn.h>
#endif
#ifdef KESTRUP_SESSION_BUS_AHEAD
#include <QDBusConnection>
#endif

#include "artwork.h"
#include "forms.h"
#include "platform/application.h"

namespace {

// The window system the user asked for with -platform NAME or QT_QPA_PLATFORM, without its
// options ("xcb:..."); empty when none was asked for.
std::string AskedPlatform(int argc, char** argv) {
  std::string name = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      name = argv[i + 1];
  }
  return name.substr(0, name.find(':'));
}

// True when the windows would need an X display that is not there: no window system asked for
// but X or Wayland, and neither DISPLAY nor (when none was asked for) WAYLAND_DISPLAY set. Qt
// itself would abort there with a page of advice.
bool DisplayMissing(int argc, char** argv) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  const std::string platform = AskedPlatform(argc, argv);
  if (!platform.empty() && platform != "xcb") return false;
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) return false;
  return !platform.empty() || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
  (void)argc;
  (void)argv;
  return false;
#endif
}

// While the window system starts: its complaints are held back, and a start that fails (a DISPLAY
// that names no reachable X server) ends the program with one line and exit status 1 rather than
// Qt's page of advice and an abort.
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr,
                 "kestrup: cannot reach the display%s%s to show the windows on; start it from a "
                 "desktop session\n",
                 display.isEmpty() ? "" : " ", display.constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  const char* category = context.category != nullptr ? context.category : "";
  if (std::strncmp(category, "qt.qpa", 6) == 0) return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

// What the first window needs, made ready on a thread of its own while the application object
// connects to the display. One thread: each one more that runs meanwhile slows that connecting
// down, and so does the session bus's start-up if it comes later (measured). In its order:
// - on X11 and Wayland, the connection to the desktop's session bus. The first label that is
//   given its text wakes the accessibility bridge, which connects to that bus and waits for it
//   (a few milliseconds, more where the bus has to be looked for or started); it then finds the
//   connection made;
// - the system's font configuration (fontconfig's FcInit, a good part of the start), which Qt's
//   own first call then finds read; nothing where Qt does not use fontconfig;
// - the artwork's pictures and the working state (megabytes to clear).
class StartReadiness {
 public:
  StartReadiness(int argc, char** argv) {
    using FcInitFn = int (*)();
    FcInitFn fcInit = nullptr;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Qt's font database brings the library in; it is looked up, not linked.
    fcInit = reinterpret_cast<FcInitFn>(dlsym(RTLD_DEFAULT, "FcInit"));
#endif
    bool sessionBus = false;
#ifdef KESTRUP_SESSION_BUS_AHEAD
    const std::string platform = AskedPlatform(argc, argv);
    sessionBus = platform.empty() || platform == "xcb" || platform.rfind("wayland", 0) == 0;
#else
    (void)argc;
    (void)argv;
#endif
    fontsRead_ = fontsReadPromise_.get_future();
    kestrup::PlanArtwork();
    thread_ = std::thread([this, fcInit, sessionBus] {
#ifdef KESTRUP_SESSION_BUS_AHEAD
      if (sessionBus) (void)QDBusConnection::sessionBus();
#else
      (void)sessionBus;
#endif
      if (fcInit != nullptr) fcInit();
      fontsReadPromise_.set_value();
      kestrup::DecodeArtwork();
      kestrup::PrepareState();
    });
  }
  StartReadiness(const StartReadiness&) = delete;
  StartReadiness& operator=(const StartReadiness&) = delete;
  ~StartReadiness() { Join(); }

  // Returns once the thread is done, as it should be before the application object goes.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // Returns once the font configuration is read: two first readings at once would each read
  // it all.
  void WaitForFonts() { fontsRead_.wait(); }

 private:
  std::promise<void> fontsReadPromise_;
  std::future<void> fontsRead_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (DisplayMissing(argc, argv)) {
    std::fputs(
        "kestrup: no display to show the windows on (DISPLAY is not set); start it from a "
        "desktop session\n",
        stderr);
    return 1;
  }
  // The windows are laid out in screen pixels and show sprites pixel for pixel, so they are not
  // rescaled to the screen's text size (unless the user asks for it).
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  StartReadiness readiness(argc, argv);
  qInstallMessageHandler(StartMessages);
  kestrup::TApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  readiness.WaitForFonts();
  try {
    // Argument 0 as the full path of the program, however it was started.
    QStringList arguments = app.arguments();
    arguments[0] = QCoreApplication::applicationFilePath();
    kestrup::CreateForms(arguments);
    app.exec();
  } catch (const std::exception& e) {
    // What escapes start-up ends the program after the exception box, as a failed start should.
    kestrup::ShowException(e.what());
  }
  readiness.Join();
  return 0;
}
