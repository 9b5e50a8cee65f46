// The portable core on its own (as a build with another standard library uses it): a short
// session on a picture, with a host of its own, must end the program's own way. The core is
// built without exceptions here, so the run ends in the host's on_stop, which exits.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "app/program.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"

namespace {

class KeysHost : public platform::Host {
 public:
  std::deque<platform::Key> keys;
  int rows = 0;
  void on_empty_poll(platform::HostPort& port) override {
    if (keys.empty()) port.stop(3);
    port.push_key(keys.front());
    keys.pop_front();
  }
  void on_text_row(std::string_view) override { ++rows; }
  [[noreturn]] void on_stop(platform::HostPort&, int status) override {
    if (status != 0 || rows != 22) {
      std::fprintf(stderr, "core_check: status %d after %d text rows\n", status, rows);
      std::exit(1);
    }
    std::puts("core_check: the portable core ran a session");
    std::exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: core_check DIRECTORY-WITH-EGASCRNA.SCR\n");
    return 2;
  }
  KeysHost host;
  for (const char c : std::string_view("\r\rhxzcb\x01s")) {
    host.keys.push_back(c == '\x01' ? platform::Key::extended(platform::scan::down)
                                    : platform::Key::ordinary(static_cast<std::uint8_t>(c)));
  }
  host.keys.push_back(platform::Key::ordinary('g'));
  platform::MachineConfig config;
  config.working_dir = argv[1];
  platform::Machine machine(config, host);
  app::run_program(machine);
}
