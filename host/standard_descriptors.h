#pragma once

#include <sys/stat.h>

#include <vector>

namespace host {

// Opens standard input, output and error on /dev/null where they are closed, so that no file
// opened later takes their number and receives what is meant for them. Called before any
// file is opened.
void open_closed_standard_descriptors();

// The ordinary files standard input, output and error are open on (a key script read from
// "-", a redirected error stream): the host reads or writes them as the run goes, so the
// program must not write into them.
std::vector<struct stat> standard_descriptor_files();

}  // namespace host
