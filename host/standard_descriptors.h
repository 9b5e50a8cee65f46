#pragma once

namespace host {

// Opens standard input, output and error on /dev/null where they are closed, so that no file
// opened later takes their number and receives what is meant for them. Called before any
// file is opened.
void open_closed_standard_descriptors();

}  // namespace host
