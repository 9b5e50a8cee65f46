#include "app/program.h"
#include "host/front_end_loader.h"
#include "host/run_fourplane.h"

int main(int argc, char** argv) {
  // The window module is opened only when a window is asked for.
  return host::run_fourplane(argc, argv, app::run_program, host::open_window_from_module);
}
