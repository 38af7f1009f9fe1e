// kestrup-window-start PROGRAM [ARG...]: starts a windowed program on the X display of DISPLAY
// and prints the microseconds from its start to the moment its first window (other than menus
// and tooltips) is mapped onto the screen, then ends it. Nothing else is timed: the clock starts
// just before the fork and stops at the map notice, read as the X server sends it.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kestrup-window-start PROGRAM [ARG...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kestrup-window-start: no X display (DISPLAY is not set)\n");
    return 1;
  }
  // Every top-level window mapped on the screen is announced to the root window's listeners.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  const int seconds = 30;
  long long micros = -1;
  while (micros < 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        micros = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
        break;
      }
    }
    if (micros >= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (poll(&fd, 1, seconds * 1000) <= 0) break;
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  XCloseDisplay(display);
  if (micros < 0) {
    std::fprintf(stderr, "kestrup-window-start: %s showed no window within %d s\n", argv[1],
                 seconds);
    return 1;
  }
  std::printf("%lld\n", micros);
  return 0;
}
