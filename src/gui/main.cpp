// The program entry: the application object, the four windows, the event loop.
#include <QtGlobal>
#include <exception>

#include "forms.h"
#include "platform/application.h"

int main(int argc, char** argv) {
  // The windows are laid out in screen pixels and show sprites pixel for pixel, so they are not
  // rescaled to the screen's text size (unless the user asks for it).
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  }
  kestrup::TApplication app(argc, argv);
  try {
    kestrup::CreateForms(app.arguments());
    app.exec();
  } catch (const std::exception& e) {
    // What escapes start-up ends the program after the exception box, as a failed start should.
    kestrup::ShowException(e.what());
  }
  return 0;
}
