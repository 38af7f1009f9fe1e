// The program entry: the application object, the four windows, the event loop.
#include <exception>

#include "forms.h"
#include "platform/application.h"

int main(int argc, char** argv) {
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
