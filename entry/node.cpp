// The editor under Node: the command line and headless runs of the native binary, with
// files through the host's own file system.
#include "app/program.h"
#include "host/run_fourplane.h"
#include "host/web/node_png_encoder.h"

int main(int argc, char** argv) {
  const host::NodePngEncoder png_encoder;
  return host::run_fourplane(argc, argv, app::run_program, nullptr, png_encoder);
}
