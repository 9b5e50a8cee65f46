// The editor in the web page: the page's host runs the program.
#include "app/program.h"
#include "host/web/page_host.h"

int main() {
  return host::run_web_page(app::run_program);
}
