// The capture store where the file system has no unnamed files or no hard links, and where
// another editor or a signal strikes between the two files of one capture (made to happen at
// that very moment, not left to timing): every SNAP name holds a complete file of one
// capture, nothing is replaced, and no temporary name outlives a capture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "host/libpng_encoder.h"
#include "host/screen_capture.h"
#include "platform/display_memory.h"
#include "tests/support/fourplane_run.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using fourplane_test::names_in;

CaptureContent noisy_content() {
  CaptureContent content;
  content.scr = std::vector<std::uint8_t>(fourplane_test::complete_file_size);
  content.rgb.resize(platform::screen_width * platform::screen_height);
  std::uint32_t state = 99;
  for (std::uint8_t& byte : *content.scr)
    byte = static_cast<std::uint8_t>(state = state * 69069u + 1u);
  for (std::uint32_t& pixel : content.rgb) pixel = (state = state * 69069u + 1u) >> 8;
  return content;
}

TEST(CaptureStore, TemporaryNamesAreGoneAfterEachCapture) {
  fourplane_test::Workdir dir;
  const LibpngEncoder encoder;
  DirectoryCaptureStore store(dir.pc(), encoder);
  store.use_temporary_names();
  const CaptureContent content = noisy_content();
  fs::create_symlink(dir.root() / "outside", dir.pc() / "SNAP0002.PNG");
  EXPECT_EQ(store.store(content).name, "SNAP0003.SCR");
  EXPECT_EQ(store.store(content).name, "SNAP0004.SCR");
  EXPECT_EQ(names_in(dir.pc()),
            (std::vector<std::string>{"SNAP0002.PNG", "SNAP0003.PNG", "SNAP0003.SCR",
                                      "SNAP0004.PNG", "SNAP0004.SCR"}));
  EXPECT_FALSE(fs::exists(dir.root() / "outside"));
  EXPECT_TRUE(fourplane_test::read_file(dir.pc() / "SNAP0004.SCR") ==
              std::string(content.scr->begin(), content.scr->end()));
}

TEST(CaptureStore, TemporaryNamesAreGoneAfterAFullDisk) {
  for (const char* size : {"size=64k", "size=116k"}) {
    SCOPED_TRACE(size);
    fourplane_test::Workdir dir;
    if (mount("tmpfs", dir.pc().c_str(), "tmpfs", 0, size) != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    struct Unmount {
      std::string where;
      ~Unmount() { umount(where.c_str()); }
    } unmount{dir.pc().string()};
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(dir.pc(), encoder);
    store.use_temporary_names();
    const CaptureResult result = store.store(noisy_content());
    EXPECT_EQ(result.error, "disk full");
    EXPECT_EQ(names_in(dir.pc()), std::vector<std::string>{});
  }
}

// How a capture's files are written aside and put into place: as on this machine (unnamed
// files, hard links), as on a file system without unnamed files, and as on one without hard
// links (the Node build's view of the host's, which renames into place).
struct Mode {
  const char* what;
  void (*set)(DirectoryCaptureStore&);
};
const std::vector<Mode> modes = {
    {"unnamed files", [](DirectoryCaptureStore&) {}},
    {"temporary names", [](DirectoryCaptureStore& s) { s.use_temporary_names(); }},
    {"no hard links", [](DirectoryCaptureStore& s) { s.use_no_hard_links(); }},
};

std::string bytes_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The capture's two files under this number are complete and its own.
void expect_capture(const fs::path& dir, int number, const CaptureContent& content) {
  char scr[16];
  std::snprintf(scr, sizeof scr, "SNAP%04d.SCR", number);
  const fs::path png = dir / (std::string(scr, 8) + ".PNG");
  EXPECT_TRUE(fourplane_test::read_file(dir / scr) == bytes_of(*content.scr)) << scr;
  int w = 0;
  int h = 0;
  EXPECT_NO_THROW(fourplane_test::read_png(png.string(), w, h)) << png;
  EXPECT_EQ(w * h, platform::screen_width * platform::screen_height) << png;
}

TEST(CaptureStore, NumbersFollowTheHighestNumberWhereverItIsListed) {
  struct Case {
    std::vector<std::string> names;
    int highest;
  };
  const std::vector<Case> cases = {
      {{}, 0},
      {{"SNAP0007.SCR", "SNAP0002.PNG"}, 7},
      {{"SNAP0002.PNG", "SNAP0007.SCR", "SNAP0003.SCR"}, 7},
      {{"snap0012.png", "SNAP0004.SCR", "Snap0001.Scr"}, 12},
      {{"SNAP9999.PNG", "SNAP0001.SCR"}, 9999},
      // Not names of captures: no number.
      {{"SNAP12.SCR", "SNAPABCD.SCR", "SNAP0005.TXT", "XSNAP0009.SCR", "SNAP0009.SCRX",
        "SNAP00090SCR"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(highest_capture_number(c.names), c.highest);
  }
}

// Another editor takes the number between the two files of a capture: the file already put
// under it is taken back, and both files go under the next number together.
TEST(CaptureStore, AHalfLinkedCaptureIsTakenBackWhenAnotherEditorTookTheNumber) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    fourplane_test::Workdir dir;
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(dir.pc(), encoder);
    mode.set(store);
    dir.write("SNAP0002.SCR", "an earlier capture");
    bool struck = false;
    store.after_each_step([&](const std::string& name) {
      if (!struck && name == "SNAP0003.SCR") {
        struck = true;
        dir.write("SNAP0003.PNG", "the other editor's");
      }
    });
    const CaptureContent content = noisy_content();
    const CaptureResult result = store.store(content);
    EXPECT_TRUE(struck);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.name, "SNAP0004.SCR");
    EXPECT_EQ(names_in(dir.pc()), (std::vector<std::string>{"SNAP0002.SCR", "SNAP0003.PNG",
                                                            "SNAP0004.PNG", "SNAP0004.SCR"}));
    EXPECT_EQ(dir.read("SNAP0002.SCR"), "an earlier capture");
    EXPECT_EQ(dir.read("SNAP0003.PNG"), "the other editor's");
    expect_capture(dir.pc(), 4, content);
    // The next capture follows on, and the file system is left as tidy.
    store.after_each_step({});
    EXPECT_EQ(store.store(content).name, "SNAP0005.SCR");
    expect_capture(dir.pc(), 5, content);
    EXPECT_EQ(names_in(dir.pc()).size(), 6u);
  }
}

// A name this capture had put its file under may come to mean another file (another editor
// removed it and made its own): taking the capture back never touches that file. The capture
// then goes under the next number, or fails and leaves nothing of its own.
TEST(CaptureStore, ANameThatCameToMeanAnotherFileIsNeverTakenBack) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    fourplane_test::Workdir dir;
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(dir.pc(), encoder);
    mode.set(store);
    bool struck = false;
    store.after_each_step([&](const std::string& step) {
      if (struck || step != "SNAP0001.SCR") return;
      struck = true;
      fs::remove(dir.pc() / step);
      dir.write("SNAP0001.SCR", "the other editor's picture");
      dir.write("SNAP0001.PNG", "the other editor's image");
    });
    const CaptureContent content = noisy_content();
    const CaptureResult result = store.store(content);
    EXPECT_TRUE(struck);
    EXPECT_EQ(dir.read("SNAP0001.SCR"), "the other editor's picture");
    EXPECT_EQ(dir.read("SNAP0001.PNG"), "the other editor's image");
    std::vector<std::string> left = {"SNAP0001.PNG", "SNAP0001.SCR"};
    if (result.error.empty()) {
      EXPECT_EQ(result.name, "SNAP0002.SCR");
      expect_capture(dir.pc(), 2, content);
      left.insert(left.end(), {"SNAP0002.PNG", "SNAP0002.SCR"});
    }
    EXPECT_EQ(names_in(dir.pc()), left) << result.error;
  }
}

// Another editor takes the last number after the directory was listed: the capture fails,
// and what it had put under that number is taken back.
TEST(CaptureStore, TheLastNumberTakenAfterListingFailsAndLeavesNothing) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    fourplane_test::Workdir dir;
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(dir.pc(), encoder);
    mode.set(store);
    dir.write("SNAP9998.SCR", "an earlier capture");
    store.after_each_step([&](const std::string& step) {
      if (step == "listed") dir.write("SNAP9999.PNG", "the other editor's");
    });
    const CaptureResult result = store.store(noisy_content());
    EXPECT_EQ(result.error, "no capture number left");
    EXPECT_EQ(result.name, "");
    EXPECT_EQ(names_in(dir.pc()), (std::vector<std::string>{"SNAP9998.SCR", "SNAP9999.PNG"}));
    EXPECT_EQ(dir.read("SNAP9999.PNG"), "the other editor's");
  }
}

// The capture directory was a directory when the run began; what stands there at a capture may
// be anything else by then. Each is a failure, at once (a FIFO is never waited on).
TEST(CaptureStore, ADirectoryThatIsGoneOrNoLongerADirectoryFailsAtOnce) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& where);
    std::string error;
  };
  const std::vector<Case> cases = {
      {"gone", [](const fs::path&) {}, "capture directory unreadable: No such file or directory"},
      {"a file", [](const fs::path& p) { std::ofstream(p) << "a file"; },
       "capture directory unreadable: Not a directory"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       "capture directory unreadable: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fourplane_test::Workdir dir;
    const fs::path where = dir.root() / "snaps";
    c.make(where);
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(where, encoder);
    // Were the FIFO opened and waited on, the alarm would end the test, failed.
    alarm(60);
    EXPECT_EQ(store.store(noisy_content()).error, c.error);
    alarm(0);
  }
}

// A file system that takes nothing: the capture fails with that reason, whichever way its
// files would be written.
TEST(CaptureStore, AReadOnlyFileSystemIsNotWritable) {
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    fourplane_test::Workdir dir;
    if (mount("tmpfs", dir.pc().c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a file system here";
    }
    struct Unmount {
      std::string where;
      ~Unmount() { umount(where.c_str()); }
    } unmount{dir.pc().string()};
    const LibpngEncoder encoder;
    DirectoryCaptureStore store(dir.pc(), encoder);
    mode.set(store);
    EXPECT_EQ(store.store(noisy_content()).error,
              "capture directory not writable: Read-only file system");
  }
}

// Without hard links each name is first taken by an empty file of its own: when no file can
// be made for it (no inode left), the disk is full, and the files written aside are gone.
TEST(CaptureStore, NoFileLeftForTheNameIsAFullDisk) {
  fourplane_test::Workdir dir;
  // The directory and the two files written aside, and no more.
  if (mount("tmpfs", dir.pc().c_str(), "tmpfs", 0, "size=1m,nr_inodes=3") != 0) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  struct Unmount {
    std::string where;
    ~Unmount() { umount(where.c_str()); }
  } unmount{dir.pc().string()};
  const LibpngEncoder encoder;
  DirectoryCaptureStore store(dir.pc(), encoder);
  store.use_no_hard_links();
  EXPECT_EQ(store.store(noisy_content()).error, "disk full");
  EXPECT_EQ(names_in(dir.pc()), std::vector<std::string>{});
}

// The hidden temporary names are created new, never through a link planted under one of them
// (another user may guess the names: the process id and a count).
TEST(CaptureStore, LinksPlantedAtTheTemporaryNamesAreNeverWrittenThrough) {
  fourplane_test::Workdir dir;
  const fs::path outside = dir.root() / "outside.txt";
  std::ofstream(outside) << "outside";
  for (int count = 0; count < 1000; ++count) {
    fs::create_symlink(outside, dir.pc() / (".SNAP-" + std::to_string(getpid()) + "-" +
                                            std::to_string(count) + ".tmp"));
  }
  const LibpngEncoder encoder;
  DirectoryCaptureStore store(dir.pc(), encoder);
  store.use_temporary_names();
  EXPECT_EQ(store.store(noisy_content()).error, "no temporary name left");
  EXPECT_EQ(fourplane_test::read_file(outside), "outside");
  EXPECT_EQ(names_in(dir.pc()).size(), 1000u);
}

// A signal that ends the run between the two files of a capture waits until both are in
// place: the run ends by the signal, and its capture is whole.
TEST(CaptureStore, ASignalBetweenTheTwoFilesOfACaptureWaitsForBoth) {
  for (const Mode& mode : modes) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(mode.what) + ", signal " + std::to_string(signal_number));
      fourplane_test::Workdir dir;
      const CaptureContent content = noisy_content();
      EXPECT_EXIT(
          {
            const LibpngEncoder encoder;
            DirectoryCaptureStore store(dir.pc(), encoder);
            mode.set(store);
            store.after_each_step([&](const std::string& name) {
              if (name.ends_with(".SCR")) raise(signal_number);
            });
            store.store(content);
            std::_Exit(0);
          },
          testing::KilledBySignal(signal_number), "");
      EXPECT_EQ(names_in(dir.pc()), (std::vector<std::string>{"SNAP0001.PNG", "SNAP0001.SCR"}));
      expect_capture(dir.pc(), 1, content);
    }
  }
}

}  // namespace
}  // namespace host
