#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/block_image.h"
#include "services/errors.h"

// The machine stays behind the services: the program that includes this header sees none
// of it.
namespace platform {
class Machine;
struct EgaAdapter;
struct Key;
}  // namespace platform

namespace services {

// The display, keyboard and record-file operations of the program. Every operation first
// takes one step of the machine (the host is called back, a pause holds, a Ctrl+Break ends
// the run); every failure ends the run through the error report, naming the caller.
class Services {
 public:
  explicit Services(platform::Machine& machine);

  // Display.
  void set_graphics_mode(Caller at = {});
  void set_graphics_mode(int active_page, int visible_page, Caller at = {});
  void set_text_mode(Caller at = {});
  void clear_screen(Caller at = {});
  void set_colors(int foreground, Caller at = {});
  void set_colors(int foreground, int background, Caller at = {});
  void set_palette(int attribute, int colour, Caller at = {});
  void draw_path(std::string_view path, Caller at = {});
  void draw_line(Point from, Point to, Caller at = {});
  void plot_pixel(Point p, int attribute, Caller at = {});
  int read_pixel(Point p, Caller at = {});
  void fill_region(Point p, int fill, int border, Caller at = {});
  BlockImage capture_block(Point corner, Point opposite, Caller at = {});
  void put_block(Point top_left, const BlockImage& image, PutMode mode, Caller at = {});
  void copy_page(int from, int to, Caller at = {});
  void print_line(std::string_view text, Caller at = {});
  void hide_key_labels(Caller at = {});
  void select_planes(std::uint8_t mask, Caller at = {});
  void write_display_byte(std::uint32_t offset, std::uint8_t value, Caller at = {});
  // Keeps the screen as it is now on view for about visible_ms (a window shows the flash of a
  // cursor this way); a waiting key cuts it short, and a headless run does not wait at all.
  void hold_frame(int visible_ms, Caller at = {});
  void beep(Caller at = {});

  // Keyboard.
  std::string read_key(Caller at = {});
  std::string read_line(std::string_view prompt, Caller at = {});

  // Record files.
  void open_record_file(std::string_view name, int number, int record_length, Caller at = {});
  void read_record(int number, std::int64_t record, Caller at = {});
  void write_record(int number, std::int64_t record, Caller at = {});
  void close_file(Caller at = {});
  void close_file(int number, Caller at = {});
  // The record buffer of an open file, exactly its record length.
  std::string_view record_buffer(int number) const;
  // Copies value to the start of the buffer and fills the rest with spaces.
  void store_record_buffer(int number, std::string_view value, Caller at = {});

  // Ends.
  [[noreturn]] void end_program(Caller at = {});
  [[noreturn]] void fail(Error error, Op op, Caller at);

  int foreground() const { return foreground_; }

 private:
  struct RecordFile {
    int handle = -1;
    int length = 0;
    std::string buffer;
  };
  static constexpr int max_file_number = 15;

  void step();
  [[noreturn]] void user_break();
  [[noreturn]] void report_and_end(std::string_view message);
  [[noreturn]] void finish_ending();
  // Inline: every record operation asks it twice or three times.
  void require(bool condition, Op op, Caller at) {
    if (!condition) fail(Error::illegal_function_call, op, at);
  }
  platform::Key wait_for_key();
  void set_pixel(int x, int y, int attribute);
  void draw_segment(Point from, Point to);
  RecordFile& open_file(int number, Op op, Caller at);
  std::uint64_t record_offset(const RecordFile& file, std::int64_t record, Op op, Caller at);
  void close_all_files();
  void write_text(std::string_view text);
  void new_line();

  platform::Machine& machine_;
  platform::EgaAdapter& adapter_;
  int foreground_ = 15;
  Point pen_{320, 175};
  bool mode_set_ = false;
  bool ending_ = false;
  std::array<RecordFile, max_file_number + 1> files_;
};

}  // namespace services
