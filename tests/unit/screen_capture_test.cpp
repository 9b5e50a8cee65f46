// The capture store where the file system has no unnamed files: the hidden temporary names
// it falls back on never outlive a capture, whether it succeeds or fails.
#include <gtest/gtest.h>
#include <sys/mount.h>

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

}  // namespace
}  // namespace host
