#include "app/program.h"
#include "host/run_fourplane.h"

int main(int argc, char** argv) {
  return host::run_fourplane(argc, argv, app::run_program);
}
