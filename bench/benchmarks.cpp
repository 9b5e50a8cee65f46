// The hot paths, each beside the floor that bounds it where there is one: the same file
// reads and writes done by a bare loop, so a figure says how much the emulation adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "app/program.h"
#include "host/window_frame.h"
#include "platform/machine.h"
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
    std::vector<char> picture(112'016);
    std::mt19937 random(1);
    for (std::size_t i = 16; i < picture.size(); ++i) picture[i] = static_cast<char>(random());
    for (int i = 0; i < 16; ++i) picture[i] = static_cast<char>(i * 4);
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
  [[noreturn]] void on_stop(platform::Machine&, int) override { std::abort(); }
};

struct Rig {
  Rig() : machine(config(), host), sv(machine) { app::start_up(sv, state); }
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

// The window's frame path: the visible page through the palette into the window texture,
// scaled to a 4:3 window of 1280 x 960, with a software renderer (no display needed).
void window_frame(benchmark::State& state) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 960, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    host::WindowFrame frame(renderer, host::Aspect::four_three);
    platform::EgaAdapter adapter;
    adapter.mode = platform::DisplayMode::graphics;
    std::mt19937 random(3);
    for (int y = 0; y < platform::screen_height; ++y) {
      for (int x = 0; x < platform::screen_width; ++x)
        adapter.memory.set_pixel(0, x, y, random() % 16);
    }
    int flip = 0;
    for (auto _ : state) {
      // One pixel changes each frame, as a blinking cursor does.
      adapter.memory.set_pixel(0, 320, 175, flip ^= 15);
      frame.present(adapter, false);
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(window_frame)->Unit(benchmark::kMicrosecond);

void load_picture(benchmark::State& state) {
  Rig rig;
  rig.state.picture_name = "egascrna";
  for (auto _ : state) app::load_picture(rig.sv, rig.state);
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
  zoom::enter_zoom_edit(rig.sv, rig.state.zoom_editor, {320, 175});
  int colour = 1;
  for (auto _ : state) {
    rig.state.zoom_editor.painting_colour = colour;
    colour = colour == 7 ? 1 : colour + 1;
    zoom::paint_at_cursor(rig.sv, rig.state.zoom_editor);
  }
}
BENCHMARK(paint_step)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
