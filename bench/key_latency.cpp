// Key to screen, measured from outside as a user meets it: a key sent through XTEST, then the
// part of the window that the key changes read back with XGetImage until it differs.
//
//   key_latency bare                       a bare Xlib window that repaints on every key (the
//                                          floor); prints its window id, runs until killed
//   key_latency arrow WINDOW [PRESSES]     Right on fourplane's main screen (blank picture,
//                                          cross-hair from its start position)
//   key_latency palette WINDOW [PRESSES]   p on fourplane's main screen
//   key_latency floor WINDOW [PRESSES]     a key on the bare window
//
// Presses are spaced by pseudo-random gaps, so that they fall at every phase of the cursor's
// flash. Prints the median and the 90th percentile in milliseconds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Area {
  int x, y, w, h;
};

// The window pixels that show screen pixels [x0, x1] x [y0, y1] of the 640 x 350 picture at 4:3.
Area window_area(Display* display, Window window, int x0, int y0, int x1, int y1) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  int w = attributes.width;
  int h = w * 480 / 640;
  if (h > attributes.height) {
    h = attributes.height;
    w = h * 640 / 480;
  }
  const int left = (attributes.width - w) / 2;
  const int top = (attributes.height - h) / 2;
  Area area;
  area.x = left + x0 * w / 640;
  area.y = top + y0 * h / 350;
  area.w = std::max(1, (x1 + 1) * w / 640 - x0 * w / 640);
  area.h = std::max(1, (y1 + 1) * h / 350 - y0 * h / 350);
  return area;
}

std::vector<unsigned long> grab(Display* display, Window window, const Area& area) {
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(display, window, area.x, area.y, static_cast<unsigned>(area.w),
                            static_cast<unsigned>(area.h), AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < area.h; ++y) {
    for (int x = 0; x < area.w; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// Sends the key and returns the milliseconds until the area differs from what it showed.
double press_and_wait(Display* display, Window window, KeySym key, const Area& area) {
  const std::vector<unsigned long> before = grab(display, window, area);
  const KeyCode code = XKeysymToKeycode(display, key);
  const Clock::time_point sent = Clock::now();
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XFlush(display);
  while (true) {
    if (grab(display, window, area) != before) break;
    if (Clock::now() - sent > std::chrono::seconds(2)) return 2000;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

int serve_bare_window(Display* display) {
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 1280, 960, 0,
                                      BlackPixel(display, screen), BlackPixel(display, screen));
  XSelectInput(display, window, KeyPressMask | ExposureMask);
  XStoreName(display, window, "bare");
  XMapWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  GC gc = XCreateGC(display, window, 0, nullptr);
  std::printf("%lu\n", window);
  std::fflush(stdout);
  unsigned long colour = 0;
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == KeyPress) colour = colour == 0 ? 0xFFFFFF : 0;
    if (event.type == KeyPress || event.type == Expose) {
      XSetForeground(display, gc, colour);
      XFillRectangle(display, window, gc, 0, 0, 1280, 960);
      XFlush(display);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "key_latency: no display\n");
    return 1;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "bare") return serve_bare_window(display);
  if (argc < 3) {
    std::fprintf(stderr, "usage: key_latency bare | arrow|palette|floor WINDOW [PRESSES]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[2], nullptr, 0);
  const int presses = argc > 3 ? std::atoi(argv[3]) : 30;
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::mt19937 random(12);
  std::uniform_int_distribution<int> gap_ms(150, 449);
  std::vector<double> times;
  for (int n = 0; n < presses; ++n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
    if (mode == "arrow") {
      // Each Right moves the cross-hair 2 pixels: its right arm newly reaches these columns.
      const int x = 320 + 2 * n;
      times.push_back(press_and_wait(display, window, XK_Right,
                                     window_area(display, window, x + 13, 180, x + 14, 180)));
    } else if (mode == "palette") {
      // The background, far from the cross-hair.
      times.push_back(
          press_and_wait(display, window, XK_p, window_area(display, window, 100, 100, 101, 101)));
    } else if (mode == "floor") {
      times.push_back(press_and_wait(display, window, XK_space, {600, 400, 4, 4}));
    } else {
      std::fprintf(stderr, "key_latency: unknown mode %s\n", mode.c_str());
      return 2;
    }
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double p90 = times[std::min(times.size() - 1, times.size() * 9 / 10)];
  std::printf("%-8s median %6.2f ms  p90 %6.2f ms  (%d presses, worst %.2f ms)\n", mode.c_str(),
              median, p90, presses, times.back());
  XCloseDisplay(display);
  return 0;
}
