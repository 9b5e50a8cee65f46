#pragma once
#include <string_view>

namespace services {

// The errors a service can end the program with, numbered as the messages' codes.
enum class Error {
  illegal_function_call = 5,
  disk_full = 61,
  bad_record_number = 63,
  bad_file_name = 64,
  too_many_files = 67,
  permission_denied = 70,
  path_file_access_error = 75,
  path_not_found = 76,
};

constexpr std::string_view error_message(Error error) {
  switch (error) {
    case Error::illegal_function_call:
      return "Illegal function call";
    case Error::disk_full:
      return "Disk full";
    case Error::bad_record_number:
      return "Bad record number";
    case Error::bad_file_name:
      return "Bad file name";
    case Error::too_many_files:
      return "Too many files";
    case Error::permission_denied:
      return "Permission denied";
    case Error::path_file_access_error:
      return "Path/File access error";
    case Error::path_not_found:
      return "Path not found";
  }
  return "Illegal function call";
}

// Where in the program a service was called: the error report names it.
struct Caller {
  int line;
  const char* file;
  // The defaults take the place of the call, since a default argument is evaluated there.
  Caller(int line_ = __builtin_LINE(), const char* file_ = __builtin_FILE())
      : line(line_), file(file_) {}
};

// The service operations, numbered for the segment half of the report's address.
enum class Op : unsigned {
  set_graphics_mode = 1,
  set_text_mode,
  clear_screen,
  set_colors,
  set_palette,
  draw_path,
  draw_line,
  plot_pixel,
  read_pixel,
  fill_region,
  capture_block,
  put_block,
  copy_page,
  print_line,
  read_key,
  read_line,
  hide_key_labels,
  select_planes,
  write_display_byte,
  beep,
  hold_frame,
  end_program,
  open_record_file,
  read_record,
  write_record,
  close_file,
  store_record_buffer,
};

}  // namespace services
