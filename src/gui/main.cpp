// The program entry: the application object, the four windows, the event loop.
#include <QByteArray>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <dlfcn.h>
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

// Reads the system's font configuration (fontconfig's FcInit, a good part of the start) on a
// thread of its own while the application object connects to the display; Qt's own first call
// then finds it done. Nothing where Qt does not use fontconfig.
std::thread StartReadingFontConfiguration() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
  using FcInitFn = int (*)();
  // Qt's font database brings the library in; it is looked up, not linked.
  if (auto fcInit = reinterpret_cast<FcInitFn>(dlsym(RTLD_DEFAULT, "FcInit")))
    return std::thread([fcInit] { fcInit(); });
#endif
  return {};
}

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
  std::thread fonts = StartReadingFontConfiguration();
  qInstallMessageHandler(StartMessages);
  kestrup::TApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  // Done before anything draws text: two first calls at once would each read it all.
  if (fonts.joinable()) fonts.join();
  // The artwork is drawn on other threads while the windows are made.
  const kestrup::ArtworkDrawing drawing = kestrup::StartDrawingArtwork();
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
  return 0;
}
