// --record: the keys of a run as the program read them, replayed headless on the same drive
// to the same trace and the same captures, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fourplane_run.h"

namespace fourplane_test {
namespace {

// Both runs and the script that links them, kept together so that a failed comparison can print
// the recording.
struct Replayed {
  RunResult recorded;
  std::string recording;
  RunResult replayed;
};

// Runs keys with --record in one work directory, then the recording in a fresh one holding
// the same picture; the captures of both are compared by the caller.
Replayed record_and_replay(const Workdir& first, const Workdir& second, const std::string& keys,
                           const std::vector<std::string>& extra = {}) {
  Replayed result;
  // The recording goes beside pc/, not into it, so it stays out of the directory listings that
  // expect_same_captures compares.
  std::vector<std::string> args = {"--record", (first.root() / "recorded.txt").string()};
  args.insert(args.end(), extra.begin(), extra.end());
  result.recorded = run_headless(first, keys, args);
  result.recording = read_file(first.root() / "recorded.txt");
  // The recording is itself the key script of the second run. The extra arguments are given to
  // both runs, but --record only to the first.
  result.replayed = run_headless(second, result.recording, extra);
  return result;
}

void expect_same_captures(const Workdir& first, const Workdir& second) {
  const std::vector<std::string> names = names_in(first.pc());
  // The two drives have to hold the same names, whatever the files are. Contents are compared for
  // the SNAP files alone.
  EXPECT_EQ(names, names_in(second.pc()));
  for (const std::string& name : names) {
    if (name.starts_with("SNAP")) {
      EXPECT_TRUE(first.read(name) == second.read(name)) << name << " differs";
    }
  }
}

TEST(Record, ARunReplaysToTheSameTraceAndCaptures) {
  struct Case {
    const char* what;
    std::string keys;
  };
  // Each case aims at keys that are hard to write down again. In the name case, "n" declines the
  // confirmation and the default picture is loaded afterwards. In the last case the two counts
  // reach the program as one run of 1,000,005 equal keys, and the recording still has to be a
  // script that the replay accepts.
  const Case cases[] = {
      {"palette, help, captures and the reminder", load_default + "<Right*30><Down*7>pp" + capture +
                                                       "h<Space>r<PgUp>" + capture + "w<Space>" +
                                                       capture + "g"},
      {"ZOOM Edit Mode painted and saved, then left unsaved",
       load_default + "<Left*11>zcb<Down*3><Right*4>jf<End>xs" + capture + "z<Home>bl" + capture +
           "g"},
      {"a pause and the key that ends it, named keys and keys no command takes",
       load_default + "<Ctrl+NumLock>q<F1><Alt+X><Shift+Tab><Ctrl+F3><Alt+7>" + capture + "g"},
      {"a Shift alone that captures nothing, a Shift pair split by a key",
       load_default + "<LShift>x<LShift>p<LShift>" + capture + "g"},
      {"a name typed and corrected, then a break",
       "pic<Backspace><Backspace>ic<Enter>n" + load_default + "z<Ctrl+Break>x"},
      {"a run of one key longer than a script may count",
       load_default + "<Right*1000000><Right*5>" + capture + "<Left*7>g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh directories for each case, so that capture numbers start at 0001 on both sides and the
    // names can match.
    Workdir first, second;
    first.put_picture(patterned_picture());
    second.put_picture(patterned_picture());
    const Replayed run = record_and_replay(first, second, c.keys);
    // Stops here if the first run failed, since its recording would then be no basis for the
    // comparisons.
    ASSERT_EQ(run.recorded.status, 0) << run.recorded.standard_error;
    EXPECT_EQ(run.replayed.status, 0) << run.replayed.standard_error << run.recording;
    EXPECT_EQ(run.replayed.trace, run.recorded.trace) << run.recording;
    expect_same_captures(first, second);
  }
}

TEST(Record, WritesWhatTheProgramReadAsAKeyScript) {
  Workdir first, second;
  first.put_picture(patterned_picture());
  // Twelve equal keys come back as one counted name, and the angle brackets in the spelling they
  // were given. Ctrl+Enter, unlike Enter, starts no new line.
  const Replayed run = record_and_replay(
      first, second,
      load_default + "<Ctrl+NumLock>q<LShift>x<Ctrl+Enter>" + capture + "<Right*12><<<<<<>>>pg");
  ASSERT_EQ(run.recorded.status, 0) << run.recorded.standard_error;
  // Lines break after Enter and after a capture; a Shift alone that captured nothing is not
  // there, the key that ended the pause is.
  EXPECT_EQ(run.recording,
            "<Enter>\n<Enter>\n<Ctrl+NumLock>qx<Ctrl+Enter><LShift><LShift>\n"
            "<Right*12><<<<<<>>>pg");
}

TEST(Record, KeysTypedForPictureAreLeftOutAndTypedAgainByTheReplay) {
  Workdir first, second;
  // Both drives need the picture at the same relative path, because the replay is given the same
  // argument as the recorded run.
  for (const Workdir* dir : {&first, &second}) {
    std::filesystem::create_directories(dir->pc() / "art");
    dir->write("art/PIC.SCR", patterned_picture().to_scr());
  }
  const Replayed run =
      record_and_replay(first, second, "<Up*3>z" + capture + "lg", {"art/PIC.SCR"});
  ASSERT_EQ(run.recorded.status, 0) << run.recorded.standard_error << run.recorded.status;
  // The text starts with the first scripted key. Had the typed name and its confirmation been
  // recorded too, the replay would enter them twice: once for the argument and once from the
  // script.
  EXPECT_EQ(run.recording, "<Up*3>z<LShift><LShift>\nlg");
  EXPECT_EQ(run.replayed.trace, run.recorded.trace);
  // Captures land in the picture's folder, below the level that expect_same_captures lists, so the
  // file is compared directly.
  EXPECT_TRUE(first.read("art/SNAP0001.SCR") == second.read("art/SNAP0001.SCR"));
}

TEST(Record, NeverReplacesTheKeyScriptAPictureOrTheTrace) {
  Workdir dir;
  dir.put_picture(patterned_picture());
  dir.write("keys.txt", load_default + "g");
  const std::string keys = (dir.pc() / "keys.txt").string();
  struct Case {
    std::vector<std::string> args;
    const char* refusal;
  };
  // The script is named by its full path; the picture and the trace are relative to pc/, where the
  // program runs. Each refusal is matched by its own wording, so one rule cannot stand in for
  // another.
  const Case cases[] = {
      {{"--keys", keys, "--record", keys}, "never replaces the key script"},
      {{"--keys", keys, "--record", "EGASCRNA.SCR"}, "never replaces a picture (.scr) file"},
      {{"--keys", keys, "--trace", "out.txt", "--record", "out.txt"}, "never replaces the trace"},
      {{"--keys", keys, "--record", ""}, "--record wants a file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = run_fourplane(dir, args);
    // Status 2 marks a usage error, as opposed to a run that started and then ended.
    EXPECT_EQ(run.status, 2) << c.refusal;
    EXPECT_NE(run.standard_error.find(c.refusal), std::string::npos) << run.standard_error;
  }
  // All cases share one directory, so this single check after the loop shows that none of the
  // refused runs touched the script or the picture.
  EXPECT_EQ(dir.read("keys.txt"), load_default + "g");
  EXPECT_TRUE(dir.read("EGASCRNA.SCR") == patterned_picture().to_scr());
}

}  // namespace
}  // namespace fourplane_test
