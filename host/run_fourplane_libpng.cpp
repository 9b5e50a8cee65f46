/*
 * Supplies libpng as the encoder and hands the run to the overload taking one.
 */
#include "host/libpng_encoder.h"
#include "host/run_fourplane.h"

namespace host {

int run_fourplane(int argc, const char* const* argv, Program program, OpenWindow open_window) {
  const LibpngEncoder png_encoder;
  return run_fourplane(argc, argv, program, open_window, png_encoder);
}

}  // namespace host
