// The window in a real X server (Xvfb): keys typed by xdotool through XTEST, the screen read
// back from the server, the window closed as a window manager would close it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>

#include "platform/font_8x14.h"
#include "tests/support/fourplane_run.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
// clang-format on

namespace fourplane_test {
namespace {

using namespace std::chrono_literals;

std::string sample_picture() {
  return read_file(FOURPLANE_SAMPLE);
}

class WindowTest : public ::testing::Test {
 protected:
  // Xvfb is started once for the suite. When it cannot start, each test fails where the
  // window is required (FOURPLANE_REQUIRE_WINDOW=1, as scripts/test and CI set it) and is
  // skipped elsewhere, for a developer without an X server.
  static void SetUpTestSuite() { unavailable_ = start_x_server(); }

  void SetUp() override {
    if (unavailable_.empty()) return;
    const char* required = std::getenv("FOURPLANE_REQUIRE_WINDOW");
    if (required && std::string_view(required) == "1") {
      FAIL() << "no X server for the window: " << unavailable_;
    }
    GTEST_SKIP() << "no X server for the window: " << unavailable_;
  }

  // Starts one Xvfb that picks a free display; what went wrong, or empty.
  static std::string spawn_x_server() {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    xvfb_ = fork();
    if (xvfb_ == 0) {
      close(fds[0]);
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen_.c_str(), "-nolisten",
             "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    const ssize_t got = read(fds[0], number, sizeof number - 1);
    close(fds[0]);
    if (got <= 0) {
      waitpid(xvfb_, nullptr, 0);
      xvfb_ = -1;
      return "Xvfb did not start";
    }
    display_name_ = ":" + std::string(number, std::strcspn(number, "\n"));
    return {};
  }

  // Starts Xvfb and connects to it; what went wrong, or empty. A server that reports its
  // display but cannot be reached (seen under load, when a display number was just given up
  // by another server) is tried again, then replaced, a few times.
  static std::string start_x_server() {
    std::string why;
    for (int attempt = 0; attempt < 3 && !display_; ++attempt) {
      why = spawn_x_server();
      if (!why.empty()) continue;
      for (int wait = 0; wait < 20 && !display_; ++wait) {
        display_ = XOpenDisplay(display_name_.c_str());
        if (!display_) std::this_thread::sleep_for(100ms);
      }
      if (!display_) {
        why = "cannot open display " + display_name_;
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
        xvfb_ = -1;
      }
    }
    if (!display_) return why;
    // An X error fails the test instead of ending the test program.
    XSetErrorHandler([](Display*, XErrorEvent* error) {
      ADD_FAILURE() << "X error " << int(error->error_code) << " on request "
                    << int(error->request_code);
      return 0;
    });
    return {};
  }

  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    xvfb_ = -1;
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void start(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {fourplane_binary(), "--trace",
                                     (dir_.root() / "trace.txt").string()};
    if (fixed_scale_) args.insert(args.end(), {"--scale", "1"});
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = fork();
    if (pid_ == 0) {
      setenv("DISPLAY", display_name_.c_str(), 1);
      unsetenv("WAYLAND_DISPLAY");
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const auto& [name, value] : environment_) setenv(name.c_str(), value.c_str(), 1);
      // What the system libraries keep to the end would be called leaks by a sanitizer build:
      // the suppression file names those libraries, so the window's own code is still checked.
      setenv("LSAN_OPTIONS", "suppressions=" FOURPLANE_LSAN_SUPPRESSIONS ":print_suppressions=0",
             1);
      if (chdir(dir_.pc().c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    window_ = find_window();
    ASSERT_NE(window_, 0u) << "no window appeared";
    xdotool("windowfocus --sync " + std::to_string(window_));
  }

  // The output of one xdotool command on the test's display.
  static std::string xdotool(const std::string& command) {
    const std::string line = "DISPLAY=" + display_name_ + " xdotool " + command + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
      pclose(pipe);
    }
    return out;
  }

  Window find_window() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string found =
          xdotool("search --pid " + std::to_string(pid_) + " --name fourplane");
      if (!found.empty()) return std::stoul(found);
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }

  // What a window manager does when the user drags the window's edge.
  void resize(int w, int h) {
    XResizeWindow(display_, window_, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFlush(display_);
  }

 public:
  struct Shot {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    // Outside the shot (a window not yet of the size asked for) reads as a colour that
    // neither the display nor the window's bars and notes ever show.
    Rgb at(int x, int y) const {
      if (x < 0 || y < 0 || x >= width || y >= height) return Rgb{1, 2, 3};
      return pixels[static_cast<std::size_t>(y) * width + x];
    }
  };

 protected:
  Shot screenshot() {
    XWindowAttributes attributes;
    XGetWindowAttributes(display_, window_, &attributes);
    Shot shot;
    XImage* image =
        XGetImage(display_, window_, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        shot.pixels.push_back({static_cast<std::uint8_t>(p >> 16),
                               static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)});
      }
    }
    XDestroyImage(image);
    return shot;
  }

  // Polls the window until the condition holds on a screenshot, for up to 10 s.
  template <typename Condition>
  Shot wait_for_screen(Condition condition) {
    Shot shot;
    for (int attempt = 0; attempt < 200; ++attempt) {
      shot = screenshot();
      if (!shot.pixels.empty() && condition(shot)) break;
      std::this_thread::sleep_for(50ms);
    }
    return shot;
  }

  template <typename Condition>
  bool wait_until(Condition condition) {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The exit status, or -1 if the process is still running after 10 s.
  int wait_for_exit() {
    for (int attempt = 0; attempt < 200; ++attempt) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

  // What a window manager does when the user closes the window.
  void close_window() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window_, False, NoEventMask, &event);
    XFlush(display_);
  }

  std::vector<std::string> trace() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir_.root() / "trace.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static inline std::string unavailable_;
  static inline pid_t xvfb_ = -1;
  static inline Display* display_ = nullptr;
  static inline std::string display_name_;
  // The X server's screen, as Xvfb's -screen takes it; a suite may choose another before
  // the server starts.
  static inline std::string screen_ = "1280x1024x24";
  Workdir dir_;
  bool fixed_scale_ = true;  // started with --scale 1, whatever the desktop
  std::vector<std::pair<std::string, std::string>> environment_;  // over the test's defaults
  pid_t pid_ = -1;
  Window window_ = 0;
};

// Picture pixels whose 3 x 3 neighbourhood has one attribute: their colour shows exactly at
// the window pixel over their centre, however the picture is scaled.
std::vector<std::pair<int, int>> uniform_pixels(const Picture& picture) {
  std::vector<std::pair<int, int>> found;
  for (int y = 10; y < height - 10 && found.size() < 64; y += 23) {
    for (int x = 10; x < width - 10; x += 37) {
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) uniform &= picture.at(x + dx, y + dy) == picture.at(x, y);
      }
      if (uniform) found.push_back({x, y});
    }
  }
  return found;
}

TEST_F(WindowTest, LoadedPictureShowsAt4by3InTheFilesColoursAndGEnds) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  const Picture picture = Picture::from_scr(sample_picture());
  start();
  xdotool("key Return");
  xdotool("key Return");
  auto colour_at = [&](int x, int y) { return display_colour(picture.palette[picture.at(x, y)]); };
  const auto pixels = uniform_pixels(picture);
  ASSERT_GT(pixels.size(), 20u);
  auto window_y = [](int y) { return static_cast<int>((y + 0.5) * 480 / 350); };
  // The window is 640 x 480: 350 lines shown at 4:3.
  auto strip_shown = [&](const Shot& s) {
    for (int a = 0; a < 16; ++a) {
      if (s.at(40 * a + 20, 466) != display_colour(picture.palette[a])) return false;
    }
    return true;
  };
  // The picture loads while it is shown; wait for all of it.
  const Shot shot = wait_for_screen([&](const Shot& s) {
    return strip_shown(s) && std::all_of(pixels.begin(), pixels.end(), [&](const auto& p) {
             return s.at(p.first, window_y(p.second)) == colour_at(p.first, p.second);
           });
  });
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // Counted, and the first named: one failure, not one per pixel.
  int wrong = 0;
  std::string first_wrong;
  for (const auto& [x, y] : pixels) {
    if (shot.at(x, window_y(y)) != colour_at(x, y) && ++wrong == 1) {
      first_wrong = std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << pixels.size() << " picture pixels, the first at " << first_wrong;
  // The strip of all sixteen attributes along the bottom.
  for (int a = 0; a < 16; ++a) {
    EXPECT_EQ(shot.at(40 * a + 20, 466), display_colour(picture.palette[a])) << "attribute " << a;
  }
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_EQ(trace().back(), "end 0");
}

TEST_F(WindowTest, FullScreenToggleAndCaptureNeverReachTheProgram) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  start();
  // Alt+Enter at the name prompt: were it to reach the program, it would answer the prompt.
  xdotool("key alt+Return");
  std::this_thread::sleep_for(300ms);
  xdotool("key alt+Return");
  xdotool("type egascrna");
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  xdotool("key Shift_L Shift_L");
  ASSERT_TRUE(wait_until([&] { return dir_.exists("SNAP0001.PNG"); }));
  ASSERT_TRUE(wait_until([&] { return dir_.read("SNAP0001.SCR").size() == complete_file_size; }));
  EXPECT_TRUE(dir_.read("SNAP0001.SCR") == sample_picture());
  EXPECT_TRUE(wait_until([&] {
    return xdotool("getwindowname " + std::to_string(window_)).find("SNAP0001.SCR") !=
           std::string::npos;
  })) << "the title does not name the capture";
  close_window();
  EXPECT_EQ(wait_for_exit(), 0);
  const std::vector<std::string> lines = trace();
  const std::vector<std::string> expected = {"text Filename to Load <ENTER>=egascrna? egascrna",
                                             "text <Y,n>? ", "capture SNAP0001.SCR", "end 0"};
  EXPECT_EQ(lines, expected);
}

TEST_F(WindowTest, SquareAspectAndKeypadMoveTheCrossHair) {
  Picture blank;
  dir_.put_picture(blank);
  start({"--aspect", "square"});
  xdotool("key Return Return");
  // The cross-hair blinks: some screenshot shows its lit pixels at (320 + 6, 175) and below,
  // and a later one, with no key pressed, the picture there again.
  const auto lit = [](const Shot& s) { return s.at(326, 175) == display_colour(63); };
  Shot shot = wait_for_screen(lit);
  ASSERT_EQ(shot.height, 350);
  EXPECT_EQ(shot.at(326, 175), display_colour(63));
  shot = wait_for_screen([&](const Shot& s) { return !lit(s); });
  EXPECT_EQ(shot.at(326, 175), display_colour(0));
  xdotool("key Right Right KP_Down");  // NumLock is off: the keypad moves too
  shot = wait_for_screen([](const Shot& s) { return s.at(330, 177) == display_colour(63); });
  EXPECT_EQ(shot.at(330, 177), display_colour(63));
  xdotool("key G");
  EXPECT_EQ(wait_for_exit(), 0);
}

TEST_F(WindowTest, KeypadStillMovesTheCrossHairAfterCtrlNumLockPause) {
  Picture blank;
  dir_.put_picture(blank);
  start({"--aspect", "square"});
  xdotool("key Return Return");
  Shot shot = wait_for_screen([](const Shot& s) { return s.at(326, 175) == display_colour(63); });
  ASSERT_EQ(shot.at(326, 175), display_colour(63));
  // The pause: the desktop switches its Num Lock on as well; the key that ends the pause is
  // dropped.
  xdotool("key ctrl+Num_Lock");
  std::this_thread::sleep_for(200ms);
  xdotool("key x");
  std::this_thread::sleep_for(200ms);
  // Keypad 6 with NumLock off, as on a PC after Ctrl+NumLock: the cross-hair moves right by 2,
  // so its top spoke stands in column 328.
  xdotool("key KP_Right");
  shot = wait_for_screen([](const Shot& s) { return s.at(328, 175) == display_colour(63); });
  EXPECT_EQ(shot.at(328, 175), display_colour(63)) << "the keypad no longer moves the cross-hair";
  // Only the changed part of the window is drawn again: the old spoke must be gone all the same.
  EXPECT_EQ(shot.at(326, 175), display_colour(0));
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  const std::vector<std::string> lines = trace();
  EXPECT_EQ(lines.back(), "end 0");
}

// The events clients ask the X server to send (XSendEvent), seen by the server's RECORD
// extension as the requests come in: for each, the window it was sent to.
class SentEvents {
 public:
  SentEvents(Display* control, const std::string& display_name) : control_(control) {
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = range->core_requests.last = X_SendEvent;
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control_, False);
    // The recorded requests come on a connection of their own.
    data_ = XOpenDisplay(display_name.c_str());
    if (context_ && data_) {
      XRecordEnableContextAsync(data_, context_, on_data, reinterpret_cast<XPointer>(this));
    }
  }

  ~SentEvents() {
    stop();
    if (context_) XRecordFreeContext(control_, context_);
    if (data_) XCloseDisplay(data_);
  }

  bool recording() const { return context_ && data_; }

  // Every window an event was sent to from the start until now.
  std::vector<Window> destinations() {
    stop();
    return destinations_;
  }

 private:
  // Ends the recording and reads what the server recorded up to then.
  void stop() {
    if (!recording() || ended_) return;
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    for (int attempt = 0; attempt < 200 && !ended_; ++attempt) {
      XRecordProcessReplies(data_);
      if (!ended_) std::this_thread::sleep_for(50ms);
    }
  }

  static void on_data(XPointer self_pointer, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<SentEvents*>(self_pointer);
    if (data->category == XRecordEndOfData) self->ended_ = true;
    if (data->category == XRecordFromClient && data->data_len * 4 >= sizeof(xSendEventReq)) {
      xSendEventReq request;
      std::memcpy(&request, data->data, sizeof request);
      self->destinations_.push_back(request.destination);
    }
    XRecordFreeData(data);
  }

  Display* control_;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  bool ended_ = false;
  std::vector<Window> destinations_;
};

// The editor sends no event to its own window while it waits for keys: one sent from another
// connection of the editor's (as a wait that wakes itself does) can reach the server after the
// window is destroyed, and the X error would end the editor with status 1 after a clean quit.
// Each key is typed into an editor that is waiting for one.
TEST_F(WindowTest, KeysTypedIntoAWaitingEditorSendNothingToItsWindow) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  SentEvents sent(display_, display_name_);
  ASSERT_TRUE(sent.recording()) << "the X server does not record requests";
  // One event the test sends to a window of its own shows that the recording sees requests.
  const Window probe =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = probe;
  event.xclient.format = 32;
  XSendEvent(display_, probe, False, NoEventMask, &event);
  XFlush(display_);
  start();
  xdotool("key Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 1; }));
  xdotool("key Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  for (int i = 0; i < 3; ++i) {
    std::this_thread::sleep_for(100ms);
    xdotool("key Right");
  }
  std::this_thread::sleep_for(100ms);
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_EQ(trace().back(), "end 0");
  const std::vector<Window> destinations = sent.destinations();
  XDestroyWindow(display_, probe);
  ASSERT_EQ(std::count(destinations.begin(), destinations.end(), probe), 1)
      << "the recording missed the test's own event";
  EXPECT_EQ(std::count(destinations.begin(), destinations.end(), window_), 0)
      << "events were sent to the editor's window";
}

// The area of a window of w x h pixels that a 4:3 picture leaves free below itself.
struct Bar {
  int top, bottom;  // rows [top, bottom)
};

Bar bar_below(int w, int h) {
  const int picture_h = w * 480 / 640;
  const int top = (h - picture_h) / 2 + picture_h;
  return {top, h};
}

bool bar_holds(const WindowTest::Shot& shot, const Bar& bar, Rgb colour) {
  for (int y = bar.top; y < bar.bottom; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.at(x, y) == colour) return true;
    }
  }
  return false;
}

bool bar_black(const WindowTest::Shot& shot, const Bar& bar) {
  for (int y = bar.top; y < bar.bottom; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!(shot.at(x, y) == Rgb{0, 0, 0})) return false;
    }
  }
  return true;
}

// The dots of the note's text that differ from the program's font (itself checked against the
// console font by the text tests): each glyph dot ink, every other dot the note's colour. The
// text is found by its ink, as the border may flash in the note's colour.
int note_dots_wrong(const WindowTest::Shot& shot, const Bar& bar, Rgb background, Rgb ink,
                    const std::string& text) {
  int left = shot.width, top = bar.bottom, bottom = -1;
  for (int y = bar.top; y < bar.bottom; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!(shot.at(x, y) == ink)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // Where the text's ink begins and ends within its glyph cells.
  int first_row = platform::glyph_height, last_row = -1, first_column = platform::glyph_width;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = platform::font_8x14[static_cast<std::uint8_t>(text[i])];
    for (int gy = 0; gy < platform::glyph_height; ++gy) {
      if (!glyph[gy]) continue;
      first_row = std::min(first_row, gy);
      last_row = std::max(last_row, gy);
      for (int gx = 0; gx < platform::glyph_width; ++gx) {
        if (i == 0 && (glyph[gy] & (0x80 >> gx))) first_column = std::min(first_column, gx);
      }
    }
  }
  if (bottom < 0 || last_row < 0) return -1;
  const int scale = (bottom - top + 1) / (last_row - first_row + 1);
  if (scale < 1) return -1;
  left -= first_column * scale;
  top -= first_row * scale;
  int wrong = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = platform::font_8x14[static_cast<std::uint8_t>(text[i])];
    for (int gy = 0; gy < platform::glyph_height; ++gy) {
      for (int gx = 0; gx < platform::glyph_width; ++gx) {
        const int x = left + (static_cast<int>(i) * platform::glyph_width + gx) * scale;
        const int y = top + gy * scale;
        const bool dot = glyph[gy] & (0x80 >> gx);
        if (!(shot.at(x, y) == (dot ? ink : background))) ++wrong;
      }
    }
  }
  return wrong;
}

TEST_F(WindowTest, CaptureIsToldOutsideThePictureAndTheNoteGoes) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  start();
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  // A window taller than 4:3, as full screen on a 5:4 monitor: bars above and below.
  resize(800, 700);
  const Bar bar = bar_below(800, 700);
  ASSERT_TRUE(bar_black(wait_for_screen([&](const Shot& s) { return s.height == 700; }), bar));
  xdotool("key Shift_L Shift_L");
  const Rgb saved_green = {0x00, 0x55, 0x00};
  const Rgb ink = {0xFF, 0xFF, 0xFF};
  Shot shot = wait_for_screen([&](const Shot& s) { return bar_holds(s, bar, saved_green); });
  EXPECT_TRUE(bar_holds(shot, bar, saved_green)) << "no note below the picture";
  EXPECT_TRUE(bar_holds(shot, bar, ink)) << "the note has no text";
  EXPECT_EQ(note_dots_wrong(shot, bar, saved_green, ink, "Saved SNAP0001.SCR"), 0);
  ASSERT_TRUE(wait_until([&] { return dir_.read("SNAP0001.SCR").size() == complete_file_size; }));
  // What the capture holds is the screen as the program left it: the note is not in it.
  EXPECT_TRUE(dir_.read("SNAP0001.SCR") == sample_picture());
  // Gone after a few seconds.
  shot = wait_for_screen([&](const Shot& s) { return bar_black(s, bar); });
  EXPECT_TRUE(bar_black(shot, bar)) << "the note stays";
  EXPECT_EQ(xdotool("getwindowname " + std::to_string(window_)), "fourplane\n");
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
}

TEST_F(WindowTest, FailedCaptureIsShownAsFailed) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  const std::filesystem::path gone = dir_.root() / "gone";
  std::filesystem::create_directories(gone);
  start({"--capture-dir", gone.string()});
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  resize(800, 700);
  const Bar bar = bar_below(800, 700);
  wait_for_screen([&](const Shot& s) { return s.height == 700; });
  // The capture directory goes away under the running editor.
  std::filesystem::remove_all(gone);
  xdotool("key Shift_L Shift_L");
  const Rgb failed_red = {0xAA, 0x00, 0x00};
  Shot shot = wait_for_screen([&](const Shot& s) { return bar_holds(s, bar, failed_red); });
  EXPECT_TRUE(bar_holds(shot, bar, failed_red)) << "the failure is not shown";
  EXPECT_NE(xdotool("getwindowname " + std::to_string(window_)).find("failed"), std::string::npos);
  shot = wait_for_screen([&](const Shot& s) { return bar_black(s, bar); });
  EXPECT_TRUE(bar_black(shot, bar)) << "the note stays";
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  for (const std::string& line : trace()) EXPECT_NE(line.rfind("capture ", 0), 0u) << line;
}

TEST_F(WindowTest, FramesReachTheScreenWithoutOpenGL) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  start();
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  std::this_thread::sleep_for(500ms);
  // A GL driver without a graphics card renders on the processor, in threads of its own.
  const std::string maps = read_file("/proc/" + std::to_string(pid_) + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libGL", "libEGL", "dri", "libgallium", "libLLVM"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  }
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
}

TEST_F(WindowTest, PictureNamedOnTheCommandLineOpensInTheWindow) {
  std::filesystem::create_directories(dir_.pc() / "pictures");
  dir_.write("pictures/sunset.scr", sample_picture());
  const Picture picture = Picture::from_scr(sample_picture());
  start({"pictures/sunset.scr"});
  // No key typed here: the front-end answers the prompts itself.
  auto strip_shown = [&](const Shot& s) {
    for (int a = 0; a < 16; ++a) {
      if (s.at(40 * a + 20, 466) != display_colour(picture.palette[a])) return false;
    }
    return true;
  };
  EXPECT_TRUE(strip_shown(wait_for_screen(strip_shown))) << "the picture is not shown";
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  const std::vector<std::string> lines = trace();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "text Filename to Load <ENTER>=egascrna? sunset");
}

// What a user does in the window, recorded, replays headless to the very same run: keys
// typed and held, ZOOM Edit Mode, captures, a pause and a break.
TEST_F(WindowTest, ARecordedRunReplaysHeadlessToTheSameTraceAndCaptures) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  const std::filesystem::path recording = dir_.root() / "recorded.txt";
  start({"--record", recording.string()});
  xdotool("key Return Return");
  // Held long enough for the keyboard's own repeats, some of which a full buffer loses.
  xdotool("keydown Right");
  std::this_thread::sleep_for(1200ms);
  xdotool("keyup Right");
  xdotool("key z c b Down Down Right s");
  xdotool("key Shift_L Shift_L");
  xdotool("key ctrl+Num_Lock");
  xdotool("key q p h");
  xdotool("key space");
  xdotool("key Shift_L Shift_L");
  xdotool("key ctrl+Pause");
  ASSERT_TRUE(wait_until([&] {
    const std::vector<std::string> lines = trace();
    return std::count(lines.begin(), lines.end(), "text *Break*") == 1;
  })) << "no break";
  xdotool("key x");
  ASSERT_EQ(wait_for_exit(), 0);
  const std::vector<std::string> live = trace();
  ASSERT_EQ(std::count(live.begin(), live.end(), "capture SNAP0001.SCR"), 1);
  ASSERT_EQ(std::count(live.begin(), live.end(), "capture SNAP0002.SCR"), 1);

  EXPECT_NE(read_file(recording).find("<Right*"), std::string::npos) << "no key held";

  Workdir replay;
  replay.write("EGASCRNA.SCR", sample_picture());
  const RunResult replayed = run_headless(replay, read_file(recording));
  EXPECT_EQ(replayed.status, 0) << replayed.standard_error;
  EXPECT_EQ(replayed.trace, live) << read_file(recording);
  for (const char* name : {"SNAP0001.SCR", "SNAP0001.PNG", "SNAP0002.SCR", "SNAP0002.PNG"}) {
    EXPECT_TRUE(replay.read(name) == dir_.read(name)) << name << " differs";
  }
}

// Keys typed right after a capture reach the program only once the capture is made: at the
// save reminder, g at once after the Shifts ends the editor after the capture, not before it;
// in ZOOM Edit Mode, l at once after them leaves only after the ZOOM view is saved.
TEST_F(WindowTest, AKeyTypedRightAfterACaptureComesAfterIt) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  start({"--record", (dir_.root() / "recorded.txt").string()});
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  xdotool("key z");
  std::this_thread::sleep_for(300ms);
  xdotool("key --delay 20 Shift_L Shift_L l");
  xdotool("key w space");
  std::this_thread::sleep_for(300ms);
  xdotool("key --delay 20 Shift_L Shift_L g");
  ASSERT_EQ(wait_for_exit(), 0);
  const std::vector<std::string> lines = trace();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "capture SNAP0002.SCR"), 1)
      << "the reminder's capture was lost";
  // The first capture holds the ZOOM view (page 1), not the picture the main screen shows.
  EXPECT_FALSE(dir_.read("SNAP0001.SCR") == sample_picture()) << "captured after leaving ZOOM";
  EXPECT_TRUE(dir_.read("SNAP0002.SCR") == sample_picture());
  EXPECT_EQ(read_file(dir_.root() / "recorded.txt"),
            "<Enter>\n<Enter>\nz<LShift><LShift>\nlw<Space><LShift><LShift>\ng");
}

// The bell of a refused key sounds in the window and the editor goes on: the disk sound driver
// writes what the device plays to a file, so the tone itself can be read back.
TEST_F(WindowTest, ARefusedZoomRingsTheBellInTheWindowAndTheEditorGoesOn) {
  Picture blank;
  dir_.put_picture(blank);
  const std::filesystem::path played = dir_.root() / "played.raw";
  environment_ = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", played.string()}};
  start();
  xdotool("key Return Return");
  ASSERT_TRUE(wait_until([&] { return trace().size() >= 2; }));
  // Far below the line from which ZOOM's view would leave the screen (keys a full keyboard
  // buffer loses only stop the cross-hair short of the bottom edge, still below that line).
  xdotool("key --repeat 150 --delay 8 Down");
  // The z is typed once the cross-hair stands low, into an empty keyboard buffer.
  auto cross_hair_low = [](const Shot& s) {
    for (int y = 320 * 480 / 350; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        if (s.at(x, y) == display_colour(63)) return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(cross_hair_low(wait_for_screen(cross_hair_low))) << "the cross-hair did not go down";
  xdotool("key z");
  ASSERT_TRUE(wait_until([&] {
    const std::vector<std::string> lines = trace();
    return std::count(lines.begin(), lines.end(), "beep") == 1;
  })) << "no bell";
  // The device plays 16-bit mono samples at 22,050 a second, silence around the tone: the
  // tone is 900 Hz for a third of a second, a square wave of +-4000.
  constexpr int rate = 22050;
  struct Tone {
    int samples = 0, sign_changes = 0;
  };
  auto longest_tone = [&] {
    const std::string bytes = read_file(played);
    Tone longest, run;
    std::int16_t previous = 0;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
      std::int16_t sample;
      std::memcpy(&sample, bytes.data() + at, sizeof sample);
      if (sample == 4000 || sample == -4000) {
        if (run.samples > 0 && sample != previous) ++run.sign_changes;
        ++run.samples;
      } else {
        run = {};
      }
      previous = sample;
      if (run.samples > longest.samples) longest = run;
    }
    return longest;
  };
  EXPECT_TRUE(wait_until([&] { return longest_tone().samples >= rate / 3; }));
  const Tone tone = longest_tone();
  EXPECT_EQ(tone.samples, rate / 3) << "the tone lasts " << tone.samples << " samples";
  // 300 periods: two sign changes each, less the one before the first.
  EXPECT_NEAR(tone.sign_changes, 2 * 900 / 3 - 1, 2);
  xdotool("key g");
  EXPECT_EQ(wait_for_exit(), 0);
  EXPECT_EQ(trace().back(), "end 0");
}

// A desktop on which the window's fitted sizes differ from its smallest and from each other:
// nine tenths of 2200 x 1200 hold the 4:3 screen (640 x 480) twice over but not three times,
// and the square one (640 x 350) three times.
class LargeDesktopWindowTest : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    screen_ = "2200x1200x24";
    WindowTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    WindowTest::TearDownTestSuite();
    screen_ = "1280x1024x24";
  }
};

TEST_F(LargeDesktopWindowTest, WithoutScaleTheWindowIsTheLargestMultipleThatFitsTheDesktop) {
  dir_.write("EGASCRNA.SCR", sample_picture());
  const Picture picture = Picture::from_scr(sample_picture());
  fixed_scale_ = false;
  struct Case {
    std::vector<std::string> options;
    int width, height;
  };
  const std::vector<Case> cases = {{{}, 1280, 960}, {{"--aspect", "square"}, 1920, 1050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    start(c.options);
    xdotool("key Return Return");
    // The picture's strip of all sixteen attributes along the bottom, drawn to that size.
    auto strip_shown = [&](const Shot& s) {
      for (int a = 0; a < 16; ++a) {
        const int x = (40 * a + 20) * c.width / 640, y = 466 * c.height / 480;
        if (s.at(x, y) != display_colour(picture.palette[a])) return false;
      }
      return true;
    };
    const Shot shot = wait_for_screen(strip_shown);
    EXPECT_EQ(shot.width, c.width);
    EXPECT_EQ(shot.height, c.height);
    EXPECT_TRUE(strip_shown(shot)) << "the picture does not fill the window";
    xdotool("key g");
    EXPECT_EQ(wait_for_exit(), 0);
  }
}

}  // namespace
}  // namespace fourplane_test
