#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/key_script.h"
#include "host/output_file.h"

namespace host {

// --record: the keys of a run as a key script, in the order the program read them, with a
// pair of <LShift> where a capture was made and <Ctrl+Break> or <Ctrl+NumLock> where one
// took effect. Replayed headless on the same drive it gives the same run. Written as the run
// goes, but for a run of one key (a held arrow), which is written as <Name*N> once another
// key comes, and at the end.
class KeyRecording {
 public:
  // Opens the file (see OutputFile::open); other is the trace.
  std::string open(const std::filesystem::path& path, const std::optional<std::string>& keys_file,
                   const OutputFile* other) {
    return file_.open(path, keys_file, other);
  }
  const OutputFile& file() const { return file_; }
  // Told each time the recording changes: the text written since, and the run held back as it
  // would be written were the run to end now (the web page keeps both, so that what it offers
  // mid-run holds every key the program has read).
  using Sink = void (*)(std::string_view written, std::string_view held);
  void send_to(Sink sink) { sink_ = sink; }

  void key(const ScriptKey& key);
  void capture();
  // The run ends: what is held back is written.
  void finish();

 private:
  std::vector<std::string> held_pieces() const;
  std::string held_text() const;
  void write_held();
  void write(std::string_view text, bool line_ends);
  void tell_sink();

  OutputFile file_{"--record", "recording"};
  Sink sink_ = nullptr;
  std::string unsent_;  // written, not yet told to the sink
  std::size_t column_ = 0;
  std::optional<ScriptKey> held_;
  std::size_t held_count_ = 0;
};

}  // namespace host
