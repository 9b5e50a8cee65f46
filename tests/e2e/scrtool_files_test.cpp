// scrtool and the files it meets: inputs of any declared size read in bounded memory, files
// cut short refused, JPEGs turned upright by their EXIF orientation, the indexed round trip
// with pixel editors, and output files that keep their owner and permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>

#include "tests/support/fourplane_run.h"
#include "tests/support/scrtool_images.h"
#include "tools/scrtool/quality.h"

namespace fourplane_test {
namespace {

using scrtool::RgbImage;

constexpr std::uint32_t white = 0xFFFFFF, blue = 0x0000AA, red = 0xAA0000, green = 0x00AA00;

// scrtool under a 512 MB address-space limit. Under AddressSanitizer, whose shadow memory
// needs terabytes of address space, the same bound is ASan's own: resident memory and the
// largest single allocation.
RunResult scrtool_in_512_mb(const Workdir& dir, const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=512:"
      "max_allocation_size_mb=256\" ";
#else
  const std::string limit = "ulimit -v 524288 && ";
#endif
  std::vector<std::string> all = {"-c", limit + "exec /usr/bin/timeout 120 \"$0\" \"$@\"",
                                  scrtool_binary()};
  all.insert(all.end(), args.begin(), args.end());
  return run_binary("/bin/sh", dir, all);
}

// A PNG of the patterned picture, as to-png writes it.
void write_png_of_pattern(const Workdir& dir, const std::string& name) {
  dir.put_picture(patterned_picture(), "source.scr");
  ASSERT_EQ(scrtool(dir, {"to-png", "source.scr", name}).status, 0);
  std::filesystem::remove(dir.pc() / "source.scr");
}

int lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// A PNG header declaring width x height RGB pixels.
std::string png_header(std::uint32_t w, std::uint32_t h) {
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         png_chunk("IHDR", big_endian(w) + big_endian(h) + std::string("\x08\x02\0\0\0", 5));
}

// A valid PNG of w x h black pixels: every row a filter byte and zeros, deflated as they
// come (a few hundred kilobytes for 16384 x 16384).
std::string black_png(int w, int h) {
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  std::string row(static_cast<std::size_t>(w) * 3 + 1, '\0'), data;
  std::vector<Bytef> out(1 << 16);
  for (int y = 0; y <= h; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(row.data());
    z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
    const int flush = y < h ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, flush);
      data.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return png_header(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)) +
         png_chunk("IDAT", data) + png_chunk("IEND", "");
}

// A small JPEG whose frame header claims side x side pixels.
std::string jpeg_claiming(int side, bool progressive) {
  JpegOptions options;
  options.progressive = progressive;
  std::string jpeg = jpeg_bytes(solid(16, 16, hex(red)), options);
  const std::size_t frame = jpeg.find(progressive ? "\xff\xc2" : "\xff\xc0");
  if (frame == std::string::npos) return "";
  const std::string size = {static_cast<char>(side >> 8), static_cast<char>(side)};
  jpeg.replace(frame + 5, 4, size + size);
  return jpeg;
}

TEST(ScrtoolFiles, TinyFilesDeclaringHugeSizesStayWithinMemory) {
  Workdir dir;
  const std::string full = png_chunk("IDAT", std::string(100, '\0'));
  struct Case {
    std::string name, bytes;
    int status;
    std::string message;  // a part of the one line on standard error
  };
  const std::vector<Case> cases = {
      // The header of 16384 x 16384 and the start of its data: 42 bytes.
      {"cut.png", png_header(16384, 16384) + full.substr(0, 9), 1,
       "cannot read cut.png: the file is cut short"},
      // 291 bytes: a 16 x 16 baseline JPEG whose header claims 16384 x 16384.
      {"baseline.jpg", jpeg_claiming(16384, false), 1,
       "cannot read baseline.jpg: the file is cut short"},
      // 527 bytes, progressive: every coefficient of the whole image would have to be held.
      {"progressive.jpg", jpeg_claiming(16384, true), 1,
       "progressive.jpg: a JPEG of 16384 x 16384 pixels stored in several scans (progressive) "
       "needs more than"},
      // The same at 9000 x 9000: its 243 MB of coefficients would fit in the address space,
      // but not in scrtool's budget.
      {"progressive-9000.jpg", jpeg_claiming(9000, true), 1,
       "progressive-9000.jpg: a JPEG of 9000 x 9000 pixels stored in several scans"},
      // Valid and complete: 16384 x 16384 black pixels in some 780 KB, read a row at a time.
      {"black.png", black_png(16384, 16384), 0, "black.png is 16384 x 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", " + std::to_string(c.bytes.size()) + " bytes");
    ASSERT_FALSE(c.bytes.empty());
    dir.write(c.name, c.bytes);
    const RunResult run = scrtool_in_512_mb(dir, {"from-png", c.name, "OUT.SCR", "--force"});
    EXPECT_EQ(run.status, c.status) << run.standard_error;
    EXPECT_NE(run.standard_error.find(c.message), std::string::npos) << run.standard_error;
    EXPECT_EQ(lines(run.standard_error), 1) << run.standard_error;
    EXPECT_EQ(dir.exists("OUT.SCR"), c.status == 0);
    if (c.status == 0) {
      const Picture out = Picture::from_scr(dir.read("OUT.SCR"));
      int lit = 0;
      for (const std::uint8_t a : out.pixels) lit += out.palette[a] != 0;
      EXPECT_EQ(lit, 0);
    }
    std::filesystem::remove(dir.pc() / "OUT.SCR");
  }
}

TEST(ScrtoolFiles, FilesCutShortAreRefusedAndAMissingEndMarkerIsNot) {
  Workdir dir;
  RgbImage photo = solid(800, 600, hex(0x336699));
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      photo.rgb[(static_cast<std::size_t>(y) * 800 + x) * 3] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  const std::string png = png_of(photo);
  const std::string jpeg = jpeg_bytes(photo, 90);
  JpegOptions progressive;
  progressive.progressive = true;
  const std::string progressive_jpeg = jpeg_bytes(photo, progressive);
  struct Case {
    std::string name, bytes;
    int status;
  };
  const std::vector<Case> cases = {
      {"half.png", png.substr(0, png.size() / 2), 1},
      {"half.jpg", jpeg.substr(0, jpeg.size() / 2), 1},
      {"half-progressive.jpg", progressive_jpeg.substr(0, progressive_jpeg.size() / 2), 1},
      {"no-end-marker.jpg", jpeg.substr(0, jpeg.size() - 2), 0},
      {"no-end-marker-progressive.jpg", progressive_jpeg.substr(0, progressive_jpeg.size() - 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.bytes);
    const RunResult run = scrtool(dir, {"from-png", c.name, "OUT.SCR", "--force"});
    EXPECT_EQ(run.status, c.status) << run.standard_error;
    if (c.status != 0) {
      EXPECT_EQ(run.standard_error,
                "scrtool: cannot read " + c.name +
                    ": the file is cut short (its image data ends before the image does)\n");
    }
    EXPECT_EQ(dir.exists("OUT.SCR"), c.status == 0);
    std::filesystem::remove(dir.pc() / "OUT.SCR");
  }
}

// Segments a JPEG reader passes over (a comment, an application's data) change nothing, even
// the largest a segment may be, running on past the first 64 KiB the tool reads at a time.
TEST(ScrtoolFiles, SegmentsPassedOverChangeNothing) {
  Workdir dir;
  RgbImage photo = solid(64, 48, hex(0x336699));
  fill(photo, 8, 8, 40, 30, hex(0xCC8844));
  const std::string jpeg = jpeg_bytes(photo, 90);
  dir.write("plain.jpg", jpeg);
  ASSERT_EQ(scrtool(dir, {"from-png", "plain.jpg", "PLAIN.SCR"}).status, 0);
  const std::string expected = dir.read("PLAIN.SCR");
  auto segment = [](char marker, std::size_t length) {
    return std::string{'\xff', marker, static_cast<char>(length >> 8), static_cast<char>(length)} +
           std::string(length - 2, 'x');
  };
  struct Case {
    const char* what;
    std::string segments;
  };
  const std::vector<Case> cases = {
      {"a short comment", segment('\xfe', 20)},
      {"a comment of the largest size", segment('\xfe', 65535)},
      {"an application segment of the largest size", segment('\xe2', 65535)},
      {"several large segments",
       segment('\xe3', 40000) + segment('\xfe', 50000) + segment('\xed', 65535)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // After the start-of-image marker, before everything else.
    dir.write("segments.jpg", jpeg.substr(0, 2) + c.segments + jpeg.substr(2));
    const RunResult run = scrtool(dir, {"from-png", "segments.jpg", "OUT.SCR", "--force"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_TRUE(dir.read("OUT.SCR") == expected);
  }
}

// A pixel of a palette entry the palette does not have has no colour: the file is broken, and
// refused as one cut short is, not turned into black pixels.
// A PNG with a gAMA chunk of this gamma (in units of 1/100000) after its header.
std::string gamma_marked(const std::string& png, std::uint32_t gamma) {
  constexpr std::size_t end_of_header = 8 + 12 + 13;  // the signature, then the IHDR chunk
  return png.substr(0, end_of_header) + png_chunk("gAMA", big_endian(gamma)) +
         png.substr(end_of_header);
}

TEST(ScrtoolFiles, PixelsPastThePaletteAreRefused) {
  Workdir dir;
  const std::vector<std::uint32_t> four = {0x000000, 0xAA0000, 0x00AA00, 0x0000AA};
  struct Case {
    std::string name;
    int entries_used;  // pixels run over entries 0 to entries_used - 1, in columns
    int status;
    std::uint32_t gamma;  // of a gAMA chunk, or 0 for none
  };
  // A gamma other than sRGB's takes the image off its own palette; its indices are checked
  // all the same.
  const std::vector<Case> cases = {
      {"past.png", 16, 1, 0},
      {"one-past.png", 5, 1, 0},
      {"within.png", 4, 0, 0},
      {"gamma-past.png", 16, 1, 100000},
      {"gamma-one-past.png", 5, 1, 100000},
      {"gamma-within.png", 4, 0, 100000},
      {"srgb-gamma-past.png", 16, 1, 45455},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> indices(640 * 350);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<std::uint8_t>(i % 640 % c.entries_used);
    }
    const std::string png = indexed_png(640, 350, four, indices);
    dir.write(c.name, c.gamma == 0 ? png : gamma_marked(png, c.gamma));
    const RunResult run = scrtool(dir, {"from-png", c.name, "OUT.SCR", "--force"});
    EXPECT_EQ(run.status, c.status) << run.standard_error;
    if (c.status != 0) {
      EXPECT_EQ(run.standard_error,
                "scrtool: cannot read " + c.name + ": a pixel is of palette entry " +
                    std::to_string(c.entries_used - 1) +
                    ", and its palette has only 4 entries; the file is broken\n");
    }
    EXPECT_EQ(dir.exists("OUT.SCR"), c.status == 0);
    std::filesystem::remove(dir.pc() / "OUT.SCR");
  }
}

// A palette image marked with a gamma not sRGB's is not taken in its own palette, but its
// colours are those of the same image stored as RGB with the same mark: the entries stand for
// the colours the samples would.
TEST(ScrtoolFiles, GammaMarkedPaletteImageIsTakenAsItsColoursAre) {
  Workdir dir;
  const std::vector<std::uint32_t> colours = {0x0A141E, 0xC86432, 0x3CB45A, 0xFAFA05, 0x7F7F7F};
  for (const int width : {640, 500}) {
    SCOPED_TRACE(width);
    const int height = 350;
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    RgbImage rgb = solid(width, height, {0, 0, 0});
    for (std::size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<std::uint8_t>((i % width * 7 / width + i / width / 50) % 5);
      for (int c = 0; c < 3; ++c) {
        rgb.rgb[i * 3 + c] = static_cast<std::uint8_t>(colours[indices[i]] >> (16 - 8 * c));
      }
    }
    dir.write("palette.png", gamma_marked(indexed_png(width, height, colours, indices), 100000));
    dir.write("rgb.png", gamma_marked(png_of(rgb), 100000));
    ASSERT_EQ(scrtool(dir, {"from-png", "palette.png", "PALETTE.SCR", "--force"}).status, 0);
    ASSERT_EQ(scrtool(dir, {"from-png", "rgb.png", "RGB.SCR", "--force"}).status, 0);
    EXPECT_TRUE(dir.read("PALETTE.SCR") == dir.read("RGB.SCR"));
  }
}

// An APP1 segment of EXIF data whose first image directory holds one entry: the orientation.
std::string exif_with_orientation(int orientation, bool big_endian_order) {
  auto u16 = [&](int v) {
    const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v);
    return big_endian_order ? std::string{hi, lo} : std::string{lo, hi};
  };
  auto u32 = [&](std::uint32_t v) {
    return big_endian_order ? u16(static_cast<int>(v >> 16)) + u16(static_cast<int>(v & 0xFFFF))
                            : u16(static_cast<int>(v & 0xFFFF)) + u16(static_cast<int>(v >> 16));
  };
  return std::string("Exif\0\0", 6) + (big_endian_order ? "MM" : "II") + u16(42) + u32(8) + u16(1) +
         u16(0x0112) + u16(3) + u32(1) + u16(orientation) + u16(0) + u32(0);
}

// Where a stored pixel is seen under each EXIF orientation, as the EXIF standard words it:
// where the stored image's first row and first column are seen. The tests' own copy.
std::pair<int, int> seen_at(int orientation, int w, int h, int x, int y) {
  switch (orientation) {
    case 2:  // first row at the top, first column at the right
      return {w - 1 - x, y};
    case 3:  // at the bottom, at the right
      return {w - 1 - x, h - 1 - y};
    case 4:  // at the bottom, at the left
      return {x, h - 1 - y};
    case 5:  // first row at the left, first column at the top
      return {y, x};
    case 6:  // at the right, at the top
      return {h - 1 - y, x};
    case 7:  // at the right, at the bottom
      return {h - 1 - y, w - 1 - x};
    case 8:  // at the left, at the bottom
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

TEST(ScrtoolFiles, EveryExifOrientationComesOutUpright) {
  // As it is meant to be seen: 400 x 300, white, blue above; red, green below.
  constexpr int seen_w = 400, seen_h = 300;
  auto seen_colour = [&](int x, int y) {
    return y < seen_h / 2 ? (x < seen_w / 2 ? white : blue) : (x < seen_w / 2 ? red : green);
  };
  Workdir dir;
  struct Case {
    int orientation;
    std::string segment;
    int stored_as;  // how the pixels are stored: as the segment says, or as seen
  };
  std::vector<Case> cases;
  for (int o = 1; o <= 8; ++o) cases.push_back({o, exif_with_orientation(o, o % 2 == 0), o});
  // Unreadable or meaningless orientations leave the image as stored.
  cases.push_back({9, exif_with_orientation(9, true), 1});
  cases.push_back({0, std::string("Exif\0\0MM\0\x2a\xff\xff\xff\xff", 14), 1});
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const bool sideways = c.stored_as >= 5;
    const int w = sideways ? seen_h : seen_w, h = sideways ? seen_w : seen_h;
    RgbImage stored{w, h, {}};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const auto [sx, sy] = seen_at(c.stored_as, w, h, x, y);
        const auto rgb = hex(seen_colour(sx, sy));
        stored.rgb.insert(stored.rgb.end(), rgb.begin(), rgb.end());
      }
    }
    JpegOptions options;
    options.quality = 95;
    options.app1 = c.segment;
    dir.write("photo.jpg", jpeg_bytes(stored, options));
    const RunResult run = scrtool(dir, {"from-png", "photo.jpg", "OUT.SCR", "--force", "--palette",
                                        "default", "--dither", "none"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");  // 4:3 as seen: nothing cropped
    // The whole image as the quality bench reads it is upright too.
    const scrtool::ReadImage whole = scrtool::read_image(dir.pc() / "photo.jpg");
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(whole.image.width, seen_w);
    ASSERT_EQ(whole.image.height, seen_h);
    for (const auto& [x, y] : {std::pair{100, 75}, {300, 75}, {100, 225}, {300, 225}}) {
      const auto want = hex(seen_colour(x, y));
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(whole.image.rgb[(static_cast<std::size_t>(y) * seen_w + x) * 3 + c], want[c], 8)
            << "whole image at " << x << ", " << y;
      }
    }
    const Picture out = Picture::from_scr(dir.read("OUT.SCR"));
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, std::uint32_t>>{
             {160, 87, white}, {480, 87, blue}, {160, 262, red}, {480, 262, green}}) {
      const Rgb got = display_colour(out.palette[out.at(x, y)]);
      EXPECT_EQ(static_cast<std::uint32_t>(got.r << 16 | got.g << 8 | got.b), colour)
          << "at " << x << ", " << y;
    }
  }
}

TEST(ScrtoolFiles, AJpegOfMoreScansThanAnyEncoderWritesIsRefused) {
  // Each scan is a pass over the whole image, so a file of many (empty) scans could keep the
  // decoder busy for long; encoders write about ten.
  Workdir dir;
  JpegOptions options;
  options.scan_per_coefficient = true;
  dir.write("scans.jpg", jpeg_bytes(solid(64, 48, hex(0x336699)), options));
  const RunResult run = scrtool(dir, {"from-png", "scans.jpg", "OUT.SCR"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.standard_error,
      "scrtool: cannot read scans.jpg: it has more than 100 scans, which no encoder writes\n");
  EXPECT_FALSE(dir.exists("OUT.SCR"));
}

TEST(ScrtoolFiles, CmykJpegIsRefusedSayingHowToConvertIt) {
  Workdir dir;
  JpegOptions options;
  options.cmyk = true;
  dir.write("print.jpg", jpeg_bytes(solid(64, 48, hex(0x808080)), options));
  const RunResult run = scrtool(dir, {"from-png", "print.jpg", "OUT.SCR"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.standard_error.find("cannot read print.jpg: it is a CMYK JPEG"), std::string::npos)
      << run.standard_error;
  EXPECT_NE(run.standard_error.find("convert print.jpg -colorspace sRGB"), std::string::npos)
      << run.standard_error;
  EXPECT_EQ(lines(run.standard_error), 1);
  EXPECT_FALSE(dir.exists("OUT.SCR"));
}

// A colour that an RGB PNG's tRNS chunk marks transparent (a sprite sheet's key colour) is
// transparent, as the same pixels are in an RGBA PNG of opacity 0: the same picture.
TEST(ScrtoolFiles, ATransparentColourIsTransparentAsAnAlphaChannelIs) {
  constexpr std::uint32_t key = 0xFF00FF;
  RgbImage image = solid(400, 300, hex(0x3060C0));
  fill(image, 50, 40, 350, 260, hex(key));
  fill(image, 150, 100, 250, 200, hex(0xF0E020));
  std::vector<std::uint8_t> alpha;
  for (std::size_t i = 0; i < image.rgb.size(); i += 3) {
    const bool keyed = image.rgb[i] == 0xFF && image.rgb[i + 1] == 0 && image.rgb[i + 2] == 0xFF;
    alpha.push_back(keyed ? 0 : 255);
  }
  Workdir dir;
  dir.write("keyed.png", png_with_transparent_colour(image, key));
  dir.write("alpha.png", rgba_png(image, alpha));
  for (const char* name : {"keyed", "alpha"}) {
    const RunResult run =
        scrtool(dir, {"from-png", std::string(name) + ".png", std::string(name) + ".scr"});
    ASSERT_EQ(run.status, 0) << run.standard_error;
  }
  EXPECT_TRUE(dir.read("keyed.scr") == dir.read("alpha.scr"));
}

TEST(ScrtoolFiles, InterlacedPngComesOutAsThePlainOne) {
  // Its rows come in seven passes, every few pixels of a row at a time.
  RgbImage image = solid(900, 700, hex(0x204060));
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 900; ++x) {
      std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * 900 + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / 899);
      p[1] = static_cast<std::uint8_t>(y * 255 / 699);
      if ((x / 50 + y / 50) % 2) p[2] = 0xF0;
    }
  }
  Workdir dir;
  dir.write("plain.png", png_of(image));
  dir.write("interlaced.png", interlaced_png(image));
  for (const auto& [in, out] :
       {std::pair{"plain.png", "PLAIN.SCR"}, {"interlaced.png", "LACED.SCR"}}) {
    const RunResult run = scrtool(dir, {"from-png", in, out});
    ASSERT_EQ(run.status, 0) << run.standard_error;
  }
  const scrtool::LinearImage plain = shown(dir, "PLAIN.SCR");
  const scrtool::LinearImage interlaced = shown(dir, "LACED.SCR");
  EXPECT_LT(scrtool::seen_error(plain, interlaced), 0.2);
}

// A picture of the screen's size in display colours is taken exactly, pixel for pixel, also
// when its PNG is interlaced: each pass's pixels land where the pass puts them.
TEST(ScrtoolFiles, InterlacedPngOfTheScreensSizeIsTakenExactlyAsThePlainOne) {
  const Picture picture = patterned_picture();
  RgbImage image = solid(width, height, {0, 0, 0});
  std::vector<std::uint32_t> palette;
  for (const std::uint8_t colour : picture.palette) {
    const Rgb rgb = display_colour(colour);
    palette.push_back(static_cast<std::uint32_t>(rgb.r) << 16 | rgb.g << 8 | rgb.b);
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb rgb = display_colour(picture.palette[picture.at(x, y)]);
      std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = rgb.r, p[1] = rgb.g, p[2] = rgb.b;
    }
  }
  // The pixels whose colour differs from the picture's.
  auto colours_missed = [&](const Picture& got) {
    int missed = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        missed += !(display_colour(got.palette[got.at(x, y)]) ==
                    display_colour(picture.palette[picture.at(x, y)]));
      }
    }
    return missed;
  };
  Workdir dir;
  struct Case {
    const char* what;
    std::string plain, interlaced;
  };
  const std::vector<Case> cases = {
      {"RGB", png_of(image), interlaced_png(image)},
      {"indexed", indexed_png(width, height, palette, picture.pixels),
       indexed_png(width, height, palette, picture.pixels, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("plain.png", c.plain);
    dir.write("interlaced.png", c.interlaced);
    for (const auto& [in, out] :
         {std::pair{"plain.png", "PLAIN.SCR"}, {"interlaced.png", "LACED.SCR"}}) {
      const RunResult run = scrtool(dir, {"from-png", in, out, "--force"});
      ASSERT_EQ(run.status, 0) << run.standard_error;
    }
    EXPECT_EQ(colours_missed(Picture::from_scr(dir.read("PLAIN.SCR"))), 0);
    EXPECT_TRUE(dir.read("LACED.SCR") == dir.read("PLAIN.SCR"));
  }
}

// A picture as a file, an indexed PNG of it and back; through ImageMagick and Pillow too,
// each re-saving the PNG as it likes.
struct Resave {
  std::string name;
  std::string program;  // the command, given IN and OUT; "" for none
};

bool runs(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<Resave> resaves() {
  std::vector<Resave> all = {{"scrtool alone", ""}};
  // Debian's Python, not one a user's PATH may put first: python3-pil is installed for it.
  if (runs("/usr/bin/python3 -c 'import PIL'")) {
    all.push_back({"Pillow",
                   "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                   "Image.open(sys.argv[1]).save(sys.argv[2])'"});
    // An 8-bit palette: the 16 colours in order, then 240 entries no pixel uses.
    all.push_back({"Pillow, palette padded to 256",
                   "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                   "Image.open(sys.argv[1]).save(sys.argv[2], bits=8)'"});
  }
  if (runs("command -v convert")) all.push_back({"ImageMagick", "convert"});
  return all;
}

Picture picture_of(const std::array<std::uint8_t, 16>& palette,
                   const std::function<int(int, int)>& attribute) {
  Picture picture;
  picture.palette = palette;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.at(x, y) = static_cast<std::uint8_t>(attribute(x, y));
  }
  return picture;
}

TEST(ScrtoolFiles, IndexedPngComesBackByteForByte) {
  struct Case {
    std::string name;
    Picture picture;
    bool registers_repeat;  // two registers show one colour
  };
  const std::vector<Case> cases = {
      {"every attribute", patterned_picture(), false},
      // Registers out of the default order, and nine of them that no pixel uses.
      {"unused registers",
       picture_of(
           {9, 18, 27, 36, 45, 54, 63, 0, 7, 14, 21, 28, 35, 42, 49, 56},
           [](int x, int y) { return std::array{0, 3, 7, 12, 15, 6, 9}[(x / 40 + y / 50) % 7]; }),
       false},
      // Only greys: ImageMagick writes the PNG as grey, with no palette at all.
      {"greys",
       picture_of({0, 7, 56, 63, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  [](int x, int y) {
                    return std::array{2, 0, 3, 1}[(x / 30 + y / 30) % 4];
                  }),
       false},
      {"one colour",
       picture_of({0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63},
                  [](int, int) { return 9; }),
       false},
      {"repeated registers",
       picture_of({1, 1, 2, 2, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 1},
                  [](int x, int y) { return (x / 40 + y / 25) % 16; }),
       true},
  };
  const std::vector<Resave> programs = resaves();
  if (programs.size() < 4) {
    std::printf("ImageMagick or Pillow not installed: checked only %zu way(s)\n", programs.size());
  }
  Workdir dir;
  for (const Case& c : cases) {
    dir.put_picture(c.picture, "PIC.SCR");
    const RunResult to = scrtool(dir, {"to-png", "PIC.SCR", "pic.png", "--indexed", "--force"});
    ASSERT_EQ(to.status, 0) << to.standard_error;
    // The PNG itself, by the tests' own reader: 4 bits, the registers' colours in order,
    // each pixel its attribute, and the palette record.
    const IndexedPng png = read_indexed_png(dir.read("pic.png"));
    EXPECT_EQ(png.bit_depth, 4);
    EXPECT_EQ(png.colour_type, 3);
    ASSERT_EQ(png.palette.size(), 16u);
    for (int a = 0; a < 16; ++a) {
      const Rgb rgb = display_colour(c.picture.palette[a]);
      EXPECT_EQ(png.palette[a], static_cast<std::uint32_t>(rgb.r << 16 | rgb.g << 8 | rgb.b));
    }
    EXPECT_TRUE(png.indices == c.picture.pixels);
    for (const Resave& program : programs) {
      SCOPED_TRACE(c.name + " through " + program.name);
      std::string in = "pic.png";
      if (!program.program.empty()) {
        ASSERT_TRUE(
            runs("cd '" + dir.pc().string() + "' && " + program.program + " pic.png resaved.png"));
        in = "resaved.png";
      }
      const RunResult back = scrtool(dir, {"from-png", in, "BACK.SCR", "--force"});
      ASSERT_EQ(back.status, 0) << back.standard_error;
      EXPECT_EQ(back.standard_error, "");
      const Picture got = Picture::from_scr(dir.read("BACK.SCR"));
      if (c.registers_repeat && program.name == "ImageMagick") {
        // It merges the registers of one colour: each pixel keeps its colour, not its register.
        int wrong = 0;
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
          wrong += got.palette[got.pixels[i]] != c.picture.palette[c.picture.pixels[i]];
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(got.palette, c.picture.palette);
      } else {
        EXPECT_TRUE(dir.read("BACK.SCR") == dir.read("PIC.SCR"));
      }
    }
  }
}

TEST(ScrtoolFiles, IndexedPngKeepsItsPaletteAtAnySize) {
  Workdir dir;
  // 320 x 175 in four display colours, in an order of its own: stretched to twice its size
  // (the screen's own shape), every pixel its colour, on the register the PNG's palette gives
  // it, with no dithering.
  const std::vector<std::uint32_t> four = {0xFFFF55, 0x000000, 0xAA00AA, 0x55FFFF};
  std::vector<std::uint8_t> small(320 * 175);
  for (int y = 0; y < 175; ++y) {
    for (int x = 0; x < 320; ++x)
      small[y * 320 + x] = static_cast<std::uint8_t>((x / 7 + y / 5) % 4);
  }
  dir.write("small.png", indexed_png(320, 175, four, small));
  // 640 x 350 with a palette of 256 entries of which three are used, all display colours:
  // taken as it is, each colour where the default palette has it.
  std::vector<std::uint32_t> long_palette(256, 0x123456);
  long_palette[10] = 0xAA0000;
  long_palette[20] = 0xFFFFFF;
  long_palette[30] = 0x55FF55;
  std::vector<std::uint8_t> screen(640 * 350);
  for (int i = 0; i < 640 * 350; ++i) screen[i] = static_cast<std::uint8_t>(10 * (1 + i % 3));
  dir.write("long.png", indexed_png(640, 350, long_palette, screen));

  RunResult run = scrtool(dir, {"from-png", "small.png", "SMALL.SCR", "--fit", "stretch"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  Picture out = Picture::from_scr(dir.read("SMALL.SCR"));
  EXPECT_EQ(out.palette, (std::array<std::uint8_t, 16>{62, 0, 5, 59, 4, 5, 20, 7, 56, 57, 58, 59,
                                                       60, 61, 62, 63}));
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) wrong += out.at(x, y) != small[y / 2 * 320 + x / 2];
  }
  EXPECT_EQ(wrong, 0);

  // 1280 x 700 in black and white, pixel by pixel: halved, each screen pixel is the mean of two
  // of each, a grey no register shows; undithered, every pixel takes the same nearer one.
  std::vector<std::uint8_t> checks(1280 * 700);
  for (int i = 0; i < 1280 * 700; ++i)
    checks[i] = static_cast<std::uint8_t>((i % 1280 + i / 1280) % 2);
  dir.write("checks.png", indexed_png(1280, 700, {0x000000, 0xFFFFFF}, checks));
  run = scrtool(dir, {"from-png", "checks.png", "CHECKS.SCR", "--fit", "stretch"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  out = Picture::from_scr(dir.read("CHECKS.SCR"));
  EXPECT_EQ(std::set<std::uint8_t>(out.pixels.begin(), out.pixels.end()).size(), 1u);

  run = scrtool(dir, {"from-png", "long.png", "LONG.SCR"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  out = Picture::from_scr(dir.read("LONG.SCR"));
  EXPECT_EQ(out.palette, (std::array<std::uint8_t, 16>{0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60,
                                                       61, 62, 63}));
  wrong = 0;
  for (int i = 0; i < 640 * 350; ++i) wrong += out.pixels[i] != std::array{4, 15, 10}[i % 3];
  EXPECT_EQ(wrong, 0);
}

constexpr uid_t nobody = 65534;  // and its group, nogroup

struct Owner {
  uid_t uid;
  gid_t gid;
};

// The mode bits and owner of a file.
std::pair<mode_t, Owner> mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {0, {0, 0}};
  return {info.st_mode & 07777, {info.st_uid, info.st_gid}};
}

TEST(ScrtoolFiles, OutputFilesKeepTheirOwnerAndPermissionsNeverWider) {
  struct Case {
    std::string name;
    bool existing;
    mode_t mode;           // of the existing file
    bool owned_by_nobody;  // the existing file's owner, else the test's (root)
    bool run_as_nobody;
    mode_t umask;
    mode_t expected_mode;
    bool expect_nobody;  // as the owner and group that the file ends with
  };
  const bool root = geteuid() == 0;
  const std::vector<Case> cases = {
      {"a new file, umask 022", false, 0, false, false, 022, 0644, false},
      {"a new file, umask 077", false, 0, false, false, 077, 0600, false},
      {"a new file, umask 002", false, 0, false, false, 002, 0664, false},
      {"over 0600", true, 0600, false, false, 022, 0600, false},
      {"over 0640", true, 0640, false, false, 022, 0640, false},
      {"over 0604", true, 0604, false, false, 077, 0604, false},
      {"over 0755: nothing to run in a picture", true, 04755, false, false, 022, 0755, false},
      // Root replacing another user's file gives it back to that user.
      {"root over nobody's 0640", true, 0640, true, false, 022, 0640, true},
      // A user who cannot keep the group must not leave the group's bits to another group.
      {"nobody over root's 0664", true, 0664, false, true, 022, 0604, true},
  };
  Workdir dir;
  write_png_of_pattern(dir, "in.png");
  dir.put_picture(patterned_picture(), "IN.SCR");
  for (const std::string command : {"from-png", "to-png"}) {
    for (const Case& c : cases) {
      if ((c.owned_by_nobody || c.run_as_nobody) && !root) continue;
      SCOPED_TRACE(command + " " + c.name);
      const std::string out = command == "from-png" ? "OUT.SCR" : "out.png";
      const std::filesystem::path path = dir.pc() / out;
      std::filesystem::remove(path);
      namespace fs = std::filesystem;
      // Whoever runs it may write the folder and read the inputs.
      fs::permissions(dir.root(), fs::perms::all);
      fs::permissions(dir.pc(), fs::perms::all);
      fs::permissions(dir.pc() / "in.png", fs::perms::all);
      fs::permissions(dir.pc() / "IN.SCR", fs::perms::all);
      if (c.existing) {
        dir.write(out, "old");
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.owned_by_nobody) {
          ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
        }
      }
      const mode_t before = umask(c.umask);
      const std::vector<std::string> args =
          command == "from-png" ? std::vector<std::string>{"from-png", "in.png", out, "--force"}
                                : std::vector<std::string>{"to-png", "IN.SCR", out, "--force"};
      std::vector<std::string> all = {"20", scrtool_binary()};
      all.insert(all.end(), args.begin(), args.end());
      const RunResult run = run_binary("/usr/bin/timeout", dir, all, c.run_as_nobody);
      umask(before);
      ASSERT_EQ(run.status, 0) << run.standard_error;
      EXPECT_NE(dir.read(out), "old");
      const auto [mode, owner] = mode_of(path);
      EXPECT_EQ(mode, c.expected_mode) << std::oct << mode;
      const uid_t uid = c.expect_nobody ? nobody : geteuid();
      EXPECT_EQ(owner.uid, uid);
      if (c.expect_nobody) {
        EXPECT_EQ(owner.gid, nobody);
      }
    }
  }
}

// --force writes the new file aside and renames it over the old one, so a write that cannot
// finish (here the file-size limit, its signal ignored, so the write fails with EFBIG) leaves
// the old file as it was, and nothing beside it.
TEST(ScrtoolFiles, ForceThatCannotFinishKeepsTheOldFile) {
  Workdir dir;
  write_png_of_pattern(dir, "in.png");
  dir.put_picture(patterned_picture(), "IN.SCR");
  const std::string old_picture = dir.read("IN.SCR");
  const std::string old_png = dir.read("in.png");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string old_bytes;
  };
  const std::vector<Case> cases = {
      {{"from-png", "in.png", "OUT.SCR", "--force"}, "OUT.SCR", old_picture},
      {{"to-png", "IN.SCR", "out.png", "--force"}, "out.png", old_png},
      {{"to-png", "IN.SCR", "out.png", "--indexed", "--force"}, "out.png", old_png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.out);
    dir.write(c.out, c.old_bytes);
    // One 512-byte block: far less than any output, more than nothing.
    std::vector<std::string> all = {"-c", "trap '' XFSZ; ulimit -f 1 && exec \"$0\" \"$@\"",
                                    scrtool_binary()};
    all.insert(all.end(), c.args.begin(), c.args.end());
    const RunResult run = run_binary("/bin/sh", dir, all);
    EXPECT_EQ(run.status, 1) << run.standard_error;
    EXPECT_EQ(lines(run.standard_error), 1) << run.standard_error;
    EXPECT_NE(run.standard_error.find("cannot write " + c.out + ": File too large"),
              std::string::npos)
        << run.standard_error;
    EXPECT_TRUE(dir.read(c.out) == c.old_bytes) << dir.read(c.out).size() << " bytes";
    for (const std::string& name : names_in(dir.pc())) EXPECT_NE(name[0], '.') << name;
  }
}

// A POSIX access ACL as the kernel keeps it in its extended attribute: version 2, then
// entries of tag, permissions and id, in the order of their tags.
std::string acl_entry(std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
  std::string entry(8, '\0');
  std::memcpy(entry.data(), &tag, 2);
  std::memcpy(entry.data() + 2, &permissions, 2);
  std::memcpy(entry.data() + 4, &id, 4);
  return entry;
}

TEST(ScrtoolFiles, ForceKeepsAnAccessAcl) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "sets an ACL naming another user";
  }
  constexpr std::uint32_t undefined = 0xFFFFFFFF;
  // Owner rw, the user nobody r, the owning group nothing (so the mask, r, is the group's
  // bits of the mode: 0640), others nothing. Without the ACL a 0640 file would let the owning
  // group read it.
  const std::string acl = std::string("\x02\0\0\0", 4) + acl_entry(0x01, 6, undefined) +
                          acl_entry(0x02, 4, nobody) + acl_entry(0x04, 0, undefined) +
                          acl_entry(0x10, 4, undefined) + acl_entry(0x20, 0, undefined);
  constexpr const char* name = "system.posix_acl_access";
  Workdir dir;
  write_png_of_pattern(dir, "in.png");
  dir.write("OUT.SCR", "old");
  const std::filesystem::path path = dir.pc() / "OUT.SCR";
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  if (setxattr(path.c_str(), name, acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs on this file system";
  }
  std::string before(256, '\0');
  before.resize(static_cast<std::size_t>(
      std::max<ssize_t>(0, getxattr(path.c_str(), name, before.data(), before.size()))));
  const RunResult run = scrtool(dir, {"from-png", "in.png", "OUT.SCR", "--force"});
  ASSERT_EQ(run.status, 0) << run.standard_error;
  std::string after(256, '\0');
  after.resize(static_cast<std::size_t>(
      std::max<ssize_t>(0, getxattr(path.c_str(), name, after.data(), after.size()))));
  EXPECT_FALSE(before.empty());
  EXPECT_TRUE(after == before);
  EXPECT_EQ(mode_of(path).first, 0640u);
}

}  // namespace
}  // namespace fourplane_test
