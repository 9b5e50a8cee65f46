/*
 * Passes the editor and the window opener to the host runner.
 */
#include "app/program.h"
#include "host/run_fourplane.h"
#include "host/window_session.h"

int main(int argc, char** argv) {
  return host::run_fourplane(argc, argv, app::run_program, host::open_window_session);
}
