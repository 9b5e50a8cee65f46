/*
 * Carries out display requests on the machine's adapter and console. The operations that take a
 * Caller run step() before they touch the display, so a pending break can end the program there;
 * those with limits on their arguments check them through require(). Text goes through
 * write_text() and new_line(), which draw in foreground_ and take no step, so the ending code can
 * use them too.
 */
#include "platform/machine.h"
#include "services/services.h"

namespace services {

using platform::DisplayMode;

Services::Services(platform::Machine& machine) : machine_(machine), adapter_(machine.adapter()) {}

void Services::step() {
  machine_.step();
  // Once ending_ is set the break stays pending: wait_for_key() takes it as the answer to the
  // closing prompt, and user_break() is not entered a second time.
  if (!ending_ && machine_.take_break()) user_break();
}

void Services::set_graphics_mode(Caller at) {
  set_graphics_mode(0, 0, at);
}

void Services::set_graphics_mode(int active_page, int visible_page, Caller at) {
  step();
  const int pages = adapter_.memory.page_count();
  // Both pages must exist in this adapter's memory and be 0 or 1, however many pages there are.
  require(active_page >= 0 && active_page < pages && visible_page >= 0 && visible_page < pages &&
              active_page <= 1 && visible_page <= 1,
          Op::set_graphics_mode, at);
  // While the mode stays set, a further call only changes pages and resets the foreground, so
  // pictures already drawn on either page survive.
  if (!mode_set_) {
    // The first switch into the mode clears display memory and loads the default palette.
    for (int page = 0; page < pages; ++page) adapter_.memory.clear_page(page);
    adapter_.palette = platform::Palette{};
    adapter_.memory.select_planes(0x0F);
    adapter_.mode = DisplayMode::graphics;
    machine_.console().home();
    mode_set_ = true;
  }
  adapter_.active_page = active_page;
  adapter_.visible_page = visible_page;
  foreground_ = 15;
}

void Services::set_text_mode(Caller) {
  step();
  adapter_.mode = DisplayMode::text;
  // Makes the next set_graphics_mode() clear the pages and reload the palette again.
  mode_set_ = false;
  machine_.console().home();
}

void Services::clear_screen(Caller) {
  step();
  if (adapter_.mode == DisplayMode::graphics) adapter_.memory.clear_page(adapter_.active_page);
  machine_.console().home();
}

void Services::set_colors(int foreground, Caller at) {
  step();
  require(foreground >= 0 && foreground < adapter_.attribute_limit(), Op::set_colors, at);
  foreground_ = foreground;
}

void Services::set_colors(int foreground, int background, Caller at) {
  set_colors(foreground, at);
  require(background >= 0 && background < platform::display_colour_count, Op::set_colors, at);
  // The background is palette register 0, so no pixel is rewritten.
  adapter_.palette.registers[0] = static_cast<std::uint8_t>(background);
}

void Services::set_palette(int attribute, int colour, Caller at) {
  step();
  // The attribute indexes the registers below, so it has to be checked first.
  require(attribute >= 0 && attribute < adapter_.attribute_limit(), Op::set_palette, at);
  require(colour >= 0 && colour < platform::display_colour_count, Op::set_palette, at);
  adapter_.palette.registers[attribute] = static_cast<std::uint8_t>(colour);
}

void Services::copy_page(int from, int to, Caller at) {
  step();
  const int pages = adapter_.memory.page_count();
  require(from >= 0 && from < pages && to >= 0 && to < pages && from != to, Op::copy_page, at);
  adapter_.memory.copy_page(from, to);
}

void Services::write_text(std::string_view text) {
  machine_.console().write(text, adapter_, static_cast<std::uint8_t>(foreground_), machine_.host());
}

void Services::new_line() {
  machine_.console().new_line(adapter_, machine_.host());
}

void Services::print_line(std::string_view text, Caller) {
  step();
  write_text(text);
  new_line();
}

void Services::hide_key_labels(Caller) {
  // This machine has no function-key label line to switch off.
  step();
}

void Services::select_planes(std::uint8_t mask, Caller) {
  step();
  adapter_.memory.select_planes(mask);
}

void Services::write_display_byte(std::uint32_t offset, std::uint8_t value, Caller) {
  step();
  adapter_.memory.write_byte(offset, value);
}

void Services::hold_frame(int visible_ms, Caller) {
  step();
  machine_.hold_frame(visible_ms);
}

void Services::beep(Caller) {
  step();
  machine_.beep();
}

}  // namespace services
