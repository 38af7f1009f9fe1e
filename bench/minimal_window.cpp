// The floor of a window's start: a Qt 6 Widgets program that shows one plain window of the main
// window's size, as kestrup does, and nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal");
  window.resize(640, 480);
  window.show();
  return app.exec();
}
