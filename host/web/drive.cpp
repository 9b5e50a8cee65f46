#include "host/web/drive.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/png_encoder.h"
#include "host/screen_capture.h"
#include "host/web/png_file.h"
#include "platform/ascii.h"
#include "platform/display_memory.h"
#include "platform/message_quote.h"
#include "platform/picture_name.h"

// The page's side of the drive: Module.page is web/page.js's object for this run.
// clang-format off
EM_ASYNC_JS(void, page_mount_drive, (), { await Module.page.mountDrive(FS); });
EM_ASYNC_JS(void, page_keep_drive, (), { await Module.page.persist(); });
// Holds the drive's lock, which every tab of the page takes for numbering and storing.
EM_ASYNC_JS(void, page_lock_drive, (), { await Module.page.lockDrive(); });
EM_JS(void, page_unlock_drive, (), { Module.page.unlockDrive(); });
// The names stored in the drive, one a line, in memory the caller frees; null when the store
// could not be read, with why.
EM_ASYNC_JS(char*, page_stored_names, (char* why, int why_size), {
  const outcome = await Module.page.storedNames();
  if (outcome.failed !== undefined) {
    stringToUTF8(outcome.failed, why, why_size);
    return 0;
  }
  const text = outcome.names.join("\n");
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  if (!at) {
    stringToUTF8("out of memory", why, why_size);
    return 0;
  }
  stringToUTF8(text, at, size);
  return at;
});
// Stores count new files (their names one a line) in one write: 0 when stored, 1 when a name
// is already taken (nothing is stored then), 2 when the store failed, with why.
EM_ASYNC_JS(int, page_add_files, (const char* names, const std::uint8_t* const* data,
                                  const int* sizes, int count, char* why, int why_size), {
  const listed = UTF8ToString(names).split("\n");
  const files = [];
  for (let i = 0; i < count; ++i) {
    const at = HEAPU32[(data >> 2) + i];
    // A copy: the store must not keep (or clone) the module's whole memory.
    files.push({ name: listed[i], bytes: HEAPU8.slice(at, at + HEAP32[(sizes >> 2) + i]) });
  }
  const outcome = await Module.page.addFiles(files);
  if (outcome === "stored") return 0;
  if (outcome === "taken") return 1;
  stringToUTF8(outcome.failed, why, why_size);
  return 2;
});
// The bytes as a zlib stream by the browser's compressor, in memory the caller frees; null
// when the browser has none (or no memory was left). Its size in *size.
EM_ASYNC_JS(std::uint8_t*, page_deflate, (const std::uint8_t* bytes, int length, int* size), {
  const stream = await Module.page.deflate(HEAPU8.slice(bytes, bytes + length));
  HEAP32[size >> 2] = 0;
  if (!stream) return 0;
  const at = _malloc(stream.length);
  if (!at) return 0;
  HEAPU8.set(stream, at);
  HEAP32[size >> 2] = stream.length;
  return at;
});
// Hands the page three functions of the editor's rules for names: whether a file name is one
// of a picture the editor loads ({ name } as the drive holds it, or { problem }), a name it
// loads close to any file name (as scrtool suggests one), and a name as the editor's messages
// show it (cut, and its controls escaped).
EM_JS(void, page_offer_name_check, (), {
  const answerOf = (from, name, otherwise) => {
    const size = lengthBytesUTF8(name) + 1;
    const text = _malloc(size);
    if (!text) return otherwise;
    stringToUTF8(name, text, size);
    const answer = UTF8ToString(from(text));
    _free(text);
    return answer;
  };
  const like = (name) => answerOf(_fourplane_picture_name_like, name, "PICTURE.SCR");
  // Without memory to quote it, a name is not shown at all rather than shown raw.
  const quote = (name) => answerOf(_fourplane_message_quote, name, "the file");
  Module.page.offerNameCheck((name) => {
    const size = lengthBytesUTF8(name) + 1;
    const text = _malloc(size);
    const flag = _malloc(4);
    if (!text || !flag) {
      _free(text);
      _free(flag);
      return { problem: name + " could not be checked: out of memory" };
    }
    stringToUTF8(name, text, size);
    const answer = UTF8ToString(_fourplane_drive_name(text, flag));
    const loadable = HEAP32[flag >> 2] !== 0;
    _free(text);
    _free(flag);
    return loadable ? { name: answer } : { problem: answer };
  }, like, quote);
});
// clang-format on

namespace host {
namespace {

constexpr int reason_size = 512;

// The page's names are Unicode, which no key typed at the prompt gives as the drive's file
// names hold it: only ASCII names are the editor's.
bool is_ascii(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The name the drive gives a picture file of this name: itself, upper-cased, when the
// editor loads it, else one close to it that it loads.
std::string page_picture_name(std::string_view name) {
  if (is_ascii(name) && platform::is_loadable_picture_name(name))
    return platform::ascii_upper(name);
  std::string ascii;
  for (const char c : name) {
    if (is_ascii(std::string_view(&c, 1))) ascii += c;
  }
  return platform::loadable_picture_name_like(ascii);
}

// Why the editor could not load a picture of this name, naming one it could (as scrtool
// says it); "" when it can.
std::string unloadable_picture_name(std::string_view name) {
  if (is_ascii(name) && platform::is_loadable_picture_name(name)) return "";
  return platform::unloadable_picture_message(name, page_picture_name(name));
}

// A string the page handed over in memory of the module's heap, taken and freed.
std::string take_page_string(char* text) {
  std::string taken(text);
  std::free(text);
  return taken;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The PNG of the screen: the rows deflated by the browser's own compressor (a few
// milliseconds, where the canvas's encoder took a second), or kept uncompressed where the
// browser has none: a larger file, never a failed capture.
class PagePngEncoder : public PngEncoder {
 public:
  std::vector<std::uint8_t> encode_rgb(int width, int height,
                                       std::span<const std::uint32_t> pixels) const override {
    const std::vector<std::uint8_t> rows = png_rgb_rows(width, height, pixels);
    if (rows.empty()) return {};
    int size = 0;
    std::uint8_t* stream = page_deflate(rows.data(), static_cast<int>(rows.size()), &size);
    if (!stream) return png_rgb_file(width, height, zlib_stored(rows));
    std::vector<std::uint8_t> png = png_rgb_file(width, height, std::span(stream, size));
    std::free(stream);
    return png;
  }
};

// The drive's lock, held while the object lives.
class DriveLock {
 public:
  DriveLock() { page_lock_drive(); }
  ~DriveLock() { page_unlock_drive(); }
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;
};

struct Part {
  const std::vector<std::uint8_t>* bytes;
  const char* extension;
};

enum class Added { stored, taken, failed };

// Stores the capture's files under this number, all or none.
Added add_capture(int number, const std::vector<Part>& parts, std::string& why) {
  std::string names;
  std::vector<const std::uint8_t*> data;
  std::vector<int> sizes;
  for (const Part& part : parts) {
    if (!names.empty()) names += '\n';
    names += snap_name(number, part.extension);
    data.push_back(part.bytes->data());
    sizes.push_back(static_cast<int>(part.bytes->size()));
  }
  std::array<char, reason_size> reason{};
  const int outcome = page_add_files(names.c_str(), data.data(), sizes.data(),
                                     static_cast<int>(parts.size()), reason.data(), reason_size);
  if (outcome == 0) return Added::stored;
  if (outcome == 1) return Added::taken;
  why = reason.data();
  return Added::failed;
}

}  // namespace

void mount_page_drive() {
  page_offer_name_check();
  page_mount_drive();
}

void keep_page_drive() {
  page_keep_drive();
}

CaptureResult PageCaptureStore::store(const CaptureContent& content) {
  auto failed = [](std::string why) { return CaptureResult{"", std::move(why), {}}; };
  const PagePngEncoder encoder;
  const std::vector<std::uint8_t> png =
      encoder.encode_rgb(platform::screen_width, platform::screen_height, content.rgb);
  if (png.empty()) return failed("the PNG could not be encoded");
  std::vector<Part> parts;
  if (content.scr) parts.push_back({&*content.scr, "SCR"});
  parts.push_back({&png, "PNG"});

  const DriveLock lock;
  std::array<char, reason_size> reason{};
  char* listed = page_stored_names(reason.data(), reason_size);
  if (!listed) return failed(reason.data());
  int highest = 0;
  for (const std::string& name : lines_of(take_page_string(listed))) {
    highest = std::max(highest, capture_number_of(name).value_or(0));
  }
  // A number taken meanwhile (by a page that took no lock) is passed over, as in a directory.
  for (int number = highest + 1; number <= last_capture_number; ++number) {
    std::string why;
    switch (add_capture(number, parts, why)) {
      case Added::stored: {
        CaptureResult result{snap_name(number, parts.front().extension), "", {}};
        for (const Part& part : parts) result.files.push_back(snap_name(number, part.extension));
        return result;
      }
      case Added::taken:
        continue;
      case Added::failed:
        return failed(why);
    }
  }
  return failed("no capture number left");
}

}  // namespace host

// For the page (through page_offer_name_check): the name a picture file of this name has in
// the drive (*loadable 1), or why the editor could not load it (*loadable 0). The text lives
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fourplane_drive_name(const char* name, int* loadable) {
  static std::string answer;
  answer = host::unloadable_picture_name(name);
  *loadable = answer.empty() ? 1 : 0;
  if (answer.empty()) answer = platform::ascii_upper(name);
  return answer.c_str();
}

// For the page: the name a picture made from a file of this name gets in the drive (a
// converted photo's, say). The text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fourplane_picture_name_like(const char* name) {
  static std::string answer;
  answer = host::page_picture_name(name);
  return answer.c_str();
}

// For the page: a name as the editor's messages show it (platform/message_quote). The text lives
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fourplane_message_quote(const char* text) {
  static std::string answer;
  answer = platform::message_quote(text);
  return answer.c_str();
}
