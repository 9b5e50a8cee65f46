// The hot paths, each beside the floor that bounds it where there is one: the same file
// reads and writes done by a bare loop, so a figure says how much the emulation adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/program.h"
#include "host/key_script.h"
#include "host/libpng_encoder.h"
#include "host/screen_capture.h"
#include "host/session.h"
#include "host/window/frame.h"
#include "main_screen/main_screen.h"
#include "platform/machine.h"
#include "platform/picture_file.h"
#include "platform/scan_codes.h"
#include "services/services.h"
#include "zoom/zoom_edit.h"

namespace {

namespace fs = std::filesystem;

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (fs::temp_directory_path() / "fourplane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    std::vector<char> picture(platform::picture_file::complete_size);
    std::mt19937 random(1);
    constexpr int palette_bytes = platform::picture_file::palette_bytes;
    for (std::size_t i = palette_bytes; i < picture.size(); ++i) {
      picture[i] = static_cast<char>(random());
    }
    for (int i = 0; i < palette_bytes; ++i) picture[i] = static_cast<char>(i * 4);
    std::ofstream(path_ / "EGASCRNA.SCR", std::ios::binary).write(picture.data(), picture.size());
  }
  ~BenchDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

BenchDir& bench_dir() {
  static BenchDir dir;
  return dir;
}

// A machine whose keyboard never has a key: enough for set-up work that reads none.
class IdleHost : public platform::Host {
 public:
  [[noreturn]] void on_stop(platform::HostPort&, int) override { std::abort(); }
};

struct Rig {
  Rig() : machine(config(), host), sv(machine) { app::start_up(sv, state); }
  // The bench's picture on page 0: random pixels, so that each cell of the zoom grid is filled
  // from a colour of its own, seed by seed, as a real picture has it.
  void load_picture() {
    state.picture_name = "egascrna";
    app::load_picture(sv, state);
  }
  static platform::MachineConfig config() {
    platform::MachineConfig c;
    c.working_dir = bench_dir().path();
    return c;
  }
  IdleHost host;
  platform::Machine machine;
  services::Services sv;
  app::ProgramState state;
};

void compose_frame(benchmark::State& state) {
  platform::EgaAdapter adapter;
  adapter.mode = platform::DisplayMode::graphics;
  std::mt19937 random(2);
  for (int y = 0; y < platform::screen_height; ++y) {
    for (int x = 0; x < platform::screen_width; ++x)
      adapter.memory.set_pixel(0, x, y, random() % 16);
  }
  std::vector<std::uint32_t> frame(platform::frame_pixels);
  for (auto _ : state) {
    platform::compose_frame(
        adapter, std::span<std::uint32_t, platform::frame_pixels>(frame.data(), frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(compose_frame)->Unit(benchmark::kMicrosecond);

// The window's frame path: the visible page through the palette, scaled into a 4:3 surface
// of 1280 x 960 as the window's own, redrawing only the changed part (no display needed).
void window_frame(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_RGB888);
  {
    host::WindowFrame frame(host::Aspect::four_three);
    platform::EgaAdapter adapter;
    adapter.mode = platform::DisplayMode::graphics;
    std::mt19937 random(3);
    for (int y = 0; y < platform::screen_height; ++y) {
      for (int x = 0; x < platform::screen_width; ++x)
        adapter.memory.set_pixel(0, x, y, random() % 16);
    }
    frame.draw(adapter, surface, true);
    int flip = 0;
    for (auto _ : state) {
      // One pixel changes each frame, as a blinking cursor does.
      adapter.memory.set_pixel(0, 320, 175, flip ^= 15);
      benchmark::DoNotOptimize(frame.draw(adapter, surface, false));
    }
  }
  SDL_FreeSurface(surface);
}
BENCHMARK(window_frame)->Unit(benchmark::kMicrosecond);

void load_picture(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.load_picture();
}
BENCHMARK(load_picture)->Unit(benchmark::kMicrosecond);

// The floor of loading: the same 7,001 reads of 16 bytes by a bare loop.
void load_picture_floor(benchmark::State& state) {
  const std::string path = (bench_dir().path() / "EGASCRNA.SCR").string();
  std::array<char, 16> record;
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDWR);
    for (int r = 0; r < 7001; ++r) {
      if (pread(fd, record.data(), record.size(), static_cast<off_t>(r) * 16) < 0) std::abort();
      benchmark::DoNotOptimize(record.data());
    }
    close(fd);
  }
}
BENCHMARK(load_picture_floor)->Unit(benchmark::kMicrosecond);

void enter_zoom_edit(benchmark::State& state) {
  Rig rig;
  rig.load_picture();
  for (auto _ : state) {
    zoom::enter_zoom_edit(rig.sv, rig.state.zoom_editor, {320, 175});
    state.PauseTiming();
    rig.sv.set_graphics_mode(0, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(enter_zoom_edit)->Unit(benchmark::kMicrosecond);

// The floor of a zoom entry: 1,681 one-byte writes, then 1,681 one-byte reads, by a bare loop
// on the same directory.
void enter_zoom_edit_floor(benchmark::State& state) {
  const std::string path = (bench_dir().path() / "ZOOM").string();
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    for (int r = 0; r < 1681; ++r) {
      const char byte = static_cast<char>(r & 15);
      if (pwrite(fd, &byte, 1, r) != 1) std::abort();
    }
    close(fd);
    fd = open(path.c_str(), O_RDWR);
    char byte = 0;
    for (int r = 0; r < 1681; ++r) {
      if (pread(fd, &byte, 1, r) != 1) std::abort();
      benchmark::DoNotOptimize(byte);
    }
    close(fd);
  }
}
BENCHMARK(enter_zoom_edit_floor)->Unit(benchmark::kMicrosecond);

// One paint step in Pen-Down Mode: the cell's fill and the pixel of the copy.
void paint_step(benchmark::State& state) {
  Rig rig;
  rig.load_picture();
  zoom::enter_zoom_edit(rig.sv, rig.state.zoom_editor, {320, 175});
  int colour = 1;
  for (auto _ : state) {
    rig.state.zoom_editor.painting_colour = colour;
    colour = colour == 7 ? 1 : colour + 1;
    zoom::paint_at_cursor(rig.sv, rig.state.zoom_editor);
  }
}
BENCHMARK(paint_step)->Unit(benchmark::kNanosecond);

// The main screen with its keys coming as fast as the program takes them: each iteration is
// one key (Left and Right by turns, so the cursor stays put), with the cross-hair's flash of
// two exclusive-or puts before it, through the headless front-end.
host::CaptureStore& bench_captures() {
  static const host::LibpngEncoder encoder;
  static host::DirectoryCaptureStore store(bench_dir().path(), encoder);
  return store;
}

class KeyFeeder : public host::Session {
 public:
  KeyFeeder(benchmark::State& state, host::Trace& trace)
      : Session({}, bench_captures(), trace), state_(state) {}
  void on_empty_poll(platform::HostPort& port) override {
    if (!state_.KeepRunning()) port.stop(0);
    right_ = !right_;
    port.push_key(platform::Key::extended(right_ ? platform::scan::right : platform::scan::left));
  }

 private:
  benchmark::State& state_;
  bool right_ = false;
};

void main_screen_key(benchmark::State& state) {
  host::Trace trace;
  KeyFeeder feeder(state, trace);
  platform::MachineConfig config;
  config.working_dir = bench_dir().path();
  platform::Machine machine(config, feeder);
  services::Services sv(machine);
  app::ProgramState program;
  app::start_up(sv, program);
  sv.set_graphics_mode(0, 0);
  try {
    main_screen::main_screen_loop(sv, program.main_screen, program.cross_hair_glyph,
                                  main_screen::Entry::cursor_flash);
  } catch (const host::RunEnded&) {
  }
}
BENCHMARK(main_screen_key)->Unit(benchmark::kNanosecond);

// Starts a program with its output thrown away and waits for it; false if it failed.
bool run_process(const std::vector<std::string>& args, const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The real binary, headless: start, load the sample picture, leave with g.
void headless_start_load_exit(benchmark::State& state) {
  const fs::path dir = bench_dir().path() / "headless";
  fs::create_directories(dir);
  fs::copy_file(FOURPLANE_SAMPLE, dir / "EGASCRNA.SCR", fs::copy_options::overwrite_existing);
  std::ofstream(dir / "keys.txt") << "<Enter><Enter>g";
  const std::vector<std::string> args = {FOURPLANE_BINARY, "--headless", "--keys", "keys.txt"};
  for (auto _ : state) {
    if (!run_process(args, dir)) {
      state.SkipWithError("fourplane failed");
      break;
    }
  }
}
BENCHMARK(headless_start_load_exit)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its floor: a small C program that starts, makes the 7,001 reads of 16 bytes and exits.
void headless_start_load_exit_floor(benchmark::State& state) {
  const fs::path dir = bench_dir().path() / "headless";
  fs::create_directories(dir);
  fs::copy_file(FOURPLANE_SAMPLE, dir / "EGASCRNA.SCR", fs::copy_options::overwrite_existing);
  const std::vector<std::string> args = {READ_FLOOR_BINARY, "EGASCRNA.SCR"};
  for (auto _ : state) {
    if (!run_process(args, dir)) {
      state.SkipWithError("read_floor failed");
      break;
    }
  }
}
BENCHMARK(headless_start_load_exit_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 10 MB key script of typed keys, named keys and repeats: all on one line, or the same
// tokens broken into lines of about 70 characters.
std::string ten_megabyte_script(bool over_lines) {
  static const std::array<std::string_view, 8> tokens = {"<Right>", "a",  "<Left*3>", "<Enter>",
                                                         "<<",      "Bz", "<Alt+X>",  "<F10>"};
  std::string text;
  text.reserve(10'500'000);
  std::size_t line = 0;
  for (std::size_t i = 0; text.size() < 10'000'000; ++i) {
    const std::string_view token = tokens[i % tokens.size()];
    text += token;
    line += token.size();
    if (over_lines && line >= 70) {
      text += '\n';
      line = 0;
    }
  }
  return text;
}

void parse_key_script(benchmark::State& state, bool over_lines) {
  const std::string text = ten_megabyte_script(over_lines);
  for (auto _ : state) {
    host::ParsedKeyScript parsed = host::parse_key_script(text);
    if (!parsed.error.empty()) state.SkipWithError(parsed.error.c_str());
    benchmark::DoNotOptimize(parsed.runs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(parse_key_script, one_line, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse_key_script, over_lines, true)->Unit(benchmark::kMillisecond);

// What a run does with a 10 MB script file: checks it in one pass, then reads it again as
// every key is handed out.
void type_key_script_file(benchmark::State& state) {
  const std::string text = ten_megabyte_script(false);
  const fs::path path = bench_dir().path() / "keys.txt";
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    host::KeyScript script({}, host::check_key_script(path.string()));
    std::size_t keys = 0;
    while (script.next()) ++keys;
    benchmark::DoNotOptimize(keys);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  fs::remove(path);
}
BENCHMARK(type_key_script_file)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
