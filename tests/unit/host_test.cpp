// Key scripts and the command line: the contract that scripts outside the project rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/key_script.h"
#include "host/options.h"
#include "host/trace.h"
#include "tests/support/fourplane_run.h"

namespace host {
namespace {

using platform::Key;

std::vector<ScriptKey> expand(std::string_view text) {
  const ParsedKeyScript parsed = parse_key_script(text);
  EXPECT_EQ(parsed.error, "") << text;
  KeyScript script(parsed.runs);
  std::vector<ScriptKey> keys;
  while (auto key = script.next()) keys.push_back(*key);
  return keys;
}

ScriptKey key(std::uint8_t c) {
  return {ScriptKey::Kind::key, Key::ordinary(c)};
}
// Scan codes are written as the PC keyboard's own numbers on purpose: the test is an oracle for
// platform/scan_codes.h, not a second user of it.
ScriptKey ext(std::uint8_t scan) {
  return {ScriptKey::Kind::key, Key::extended(scan)};
}

TEST(KeyScript, CharactersNamesAndRepeats) {
  struct Case {
    std::string text;
    std::vector<ScriptKey> keys;
  };
  const std::vector<Case> cases = {
      {"ab", {key('a'), key('b')}},
      {"a\nb\r\n", {key('a'), key('b')}},
      {"<<", {key('<')}},
      {"<<Enter>", {key('<'), key('E'), key('n'), key('t'), key('e'), key('r'), key('>')}},
      {"<Enter><esc><SPACE><Tab><Backspace>", {key(13), key(27), key(32), key(9), key(8)}},
      {"<Left><Right><Up><Down>", {ext(75), ext(77), ext(72), ext(80)}},
      {"<Home><End><PgUp><PgDn><Ins><Del>", {ext(71), ext(79), ext(73), ext(81), ext(82), ext(83)}},
      {"<F1><F10>", {ext(59), ext(68)}},
      {"<Alt+A><Alt+z><Alt+G>", {ext(30), ext(44), ext(34)}},
      {"<Ctrl+A><Ctrl+Z><Ctrl+g>", {key(1), key(26), key(7)}},
      {"<Right*3>", {ext(77), ext(77), ext(77)}},
      {"<p*2>", {key('p'), key('p')}},
      {"<Ctrl+Break><Ctrl+NumLock><LShift>",
       {{ScriptKey::Kind::ctrl_break, {}},
        {ScriptKey::Kind::ctrl_numlock, {}},
        {ScriptKey::Kind::left_shift, {}}}},
      {">", {key('>')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand(c.text), c.keys);
  }
}

TEST(KeyScript, ErrorsNameWhatAndWhere) {
  struct Case {
    std::string text;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"<Bogus>", "Bogus"},         {"ab\ncd<F11>", "line 2, column 3"},
      {"<Enter", "unclosed"},       {"<Enter*x>", "repeat"},
      {"<Enter*0>", "repeat"},      {"<Enter*2000000>", "repeat"},
      {"<>", "line 1, column 1"},   {"<Alt+=>", "Alt+="},
      {"<Shift+F11>", "Shift+F11"}, {"<Ctrl+1>", "Ctrl+1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedKeyScript parsed = parse_key_script(c.text);
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << parsed.error;
  }
}

// The whole text of each refusal, with the position of the '<' that starts the bad token; a
// name ends at the first '>' on its own line, however long the line is.
TEST(KeyScript, RefusalsInFull) {
  const std::string long_line(100'000, 'a');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab<Bogus>", "unknown key name <Bogus> at line 1, column 3"},
      {"x\r\n<Up><Left*2><F11>", "unknown key name <F11> at line 2, column 13"},
      {"<<<Enter><", "unclosed '<' at line 1, column 10"},
      {"<Enter\n>", "unclosed '<' at line 1, column 1"},
      {"a\n\n  <Up*0>", "bad repeat count in <Up*0> at line 3, column 3 (1 to 1000000)"},
      {"<Up*1000001>", "bad repeat count in <Up*1000001> at line 1, column 1 (1 to 1000000)"},
      {"<Up*>", "bad repeat count in <Up*> at line 1, column 1 (1 to 1000000)"},
      {"<a*b*3>", "unknown key name <a*b> at line 1, column 1"},
      {"<Ent\rer>", "unknown key name <Ent\\rer> at line 1, column 1"},
      {long_line + "<Up>" + long_line + "<Nope>",
       "unknown key name <Nope> at line 1, column 200005"},
      {long_line + "<Up" + long_line, "unclosed '<' at line 1, column 100001"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(parse_key_script(text).error, error);
  }
}

// Long stretches of one key, typed or repeated, give the same keys in the same order.
TEST(KeyScript, LongRunsKeepEveryKey) {
  const ParsedKeyScript parsed = parse_key_script("aa<a*3>a<Up><Up*2>b<<<<\n<<");
  ASSERT_EQ(parsed.error, "");
  KeyScript script(parsed.runs);
  std::vector<ScriptKey> keys;
  while (auto k = script.next()) keys.push_back(*k);
  const std::vector<ScriptKey> expected = {key('a'), key('a'), key('a'), key('a'), key('a'),
                                           key('a'), ext(72),  ext(72),  ext(72),  key('b'),
                                           key('<'), key('<'), key('<')};
  EXPECT_EQ(keys, expected);
  const ParsedKeyScript many = parse_key_script("<Up*1000000><Up*1000000>");
  ASSERT_EQ(many.error, "");
  KeyScript up(many.runs);
  int count = 0;
  while (up.next()) ++count;
  EXPECT_EQ(count, 2'000'000);
}

// The keys of runs, one by one, whatever runs were folded together.
std::vector<ScriptKey> keys_of(const std::vector<ScriptRun>& runs) {
  KeyScript script(runs);
  std::vector<ScriptKey> keys;
  while (auto k = script.next()) keys.push_back(*k);
  return keys;
}

struct Pieces {
  std::vector<ScriptKey> keys;
  std::string error;
};

// Parses text handed over in these pieces, as a file or pipe hands it.
Pieces parse_in_pieces(std::string_view text, const std::vector<std::size_t>& cuts) {
  KeyScriptParser parser;
  std::vector<ScriptRun> runs;
  std::size_t from = 0;
  bool good = true;
  for (std::size_t cut : cuts) {
    cut = std::min(cut, text.size());
    good = good && parser.read(text.substr(from, cut - from), runs);
    from = cut;
  }
  good = good && parser.read(text.substr(from), runs) && parser.finish();
  return {good ? keys_of(runs) : std::vector<ScriptKey>{}, good ? "" : parser.error()};
}

// A token cut anywhere between two pieces, or fed a byte at a time, reads as it does whole.
TEST(KeyScript, PiecesReadAsTheWholeDoes) {
  const std::vector<std::string> texts = {
      "ab<Enter><Up*3>c<<d\r\n<F10><<<Alt+x>",
      "x\r\n<Up><Left*2><F11>",
      "<<<Enter><",
      "<Enter\n>",
      "a\n\n  <Up*0>",
      "<Ent\rer>",
      "<a*b*3>",
      "<Up*00000000000000000002>z",
      "<Up*1000001>",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const ParsedKeyScript whole = parse_key_script(text);
    const Pieces expected{whole.error.empty() ? keys_of(whole.runs) : std::vector<ScriptKey>{},
                          whole.error};
    std::vector<std::size_t> every_byte;
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const Pieces two = parse_in_pieces(text, {cut});
      EXPECT_EQ(two.keys, expected.keys) << "cut at " << cut;
      EXPECT_EQ(two.error, expected.error) << "cut at " << cut;
      every_byte.push_back(cut);
    }
    const Pieces bytes = parse_in_pieces(text, every_byte);
    EXPECT_EQ(bytes.keys, expected.keys);
    EXPECT_EQ(bytes.error, expected.error);
  }
}

// Only a token's first bytes are kept while it is read, yet a refusal quotes it as it would
// quote the whole token, and a long repeat count is read in full.
TEST(KeyScript, LongTokensAreReadWithoutBeingKept) {
  const std::string a1000(1000, 'a');
  std::string e300;
  for (int i = 0; i < 300; ++i) e300 += "\xc3\xa9";
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"<" + a1000 + ">", "unknown key name <" + a1000.substr(0, 40) + "...> at line 1, column 1"},
      {"xy<" + a1000 + "*5>",
       "unknown key name <" + a1000.substr(0, 40) + "...> at line 1, column 3"},
      {"<Up*" + std::string(60, '9') + ">", "bad repeat count in <Up*" + std::string(37, '9') +
                                                "...> at line 1, column 1 (1 to 1000000)"},
      {"<" + e300 + ">", "unknown key name <" + e300.substr(0, 80) + "...> at line 1, column 1"},
      {"<Up*4294967297>", "bad repeat count in <Up*4294967297> at line 1, column 1 (1 to 1000000)"},
  };
  for (const auto& [text, error] : refusals) {
    SCOPED_TRACE(text.substr(0, 12));
    EXPECT_EQ(parse_key_script(text).error, error);
    EXPECT_EQ(parse_in_pieces(text, {2, 9, 300, 301}).error, error);
  }
  const ParsedKeyScript zeros = parse_key_script("<Up*" + std::string(1000, '0') + "3>");
  ASSERT_EQ(zeros.error, "");
  EXPECT_EQ(keys_of(zeros.runs), std::vector<ScriptKey>(3, ext(72)));
}

// Bytes of a script laid out so that tokens straddle the pieces a file is read in.
std::string straddling_script() {
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) {
    text += i % 3 ? "<Right*2>q\r\n" : "<Alt+Z>z<<";
  }
  return text + "<F10>";
}

TEST(KeyScript, CheckedFileIsTypedAfterTheKeysGivenFirst) {
  fourplane_test::Workdir dir;
  const std::string text = straddling_script();
  dir.write("keys.txt", text);
  CheckedKeyScript checked = check_key_script((dir.pc() / "keys.txt").string());
  ASSERT_EQ(checked.error, "");
  EXPECT_EQ(checked.size, text.size());
  KeyScript script({{key('x'), 2}}, std::move(checked));
  std::vector<ScriptKey> keys;
  while (auto k = script.next()) keys.push_back(*k);
  std::vector<ScriptKey> expected = {key('x'), key('x')};
  for (const ScriptKey& k : expand(text)) expected.push_back(k);
  EXPECT_EQ(keys, expected);
}

// The file is read again as its keys are typed: what changed since it was checked is not
// typed, and the user is told.
TEST(KeyScript, FileChangedAfterItsCheckStopsWhereItNoLongerReads) {
  fourplane_test::Workdir dir;
  dir.write("keys.txt", "ab<Up>cdefgh");
  CheckedKeyScript checked = check_key_script((dir.pc() / "keys.txt").string());
  ASSERT_EQ(checked.error, "");
  dir.write("keys.txt", "ab<Up><Nope>h and more");
  KeyScript script(std::vector<ScriptRun>{}, std::move(checked));
  testing::internal::CaptureStderr();
  std::vector<ScriptKey> keys;
  while (auto k = script.next()) keys.push_back(*k);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(keys, (std::vector<ScriptKey>{key('a'), key('b'), ext(72)}));
  EXPECT_NE(told.find("changed"), std::string::npos) << told;
  EXPECT_NE(told.find("<Nope>"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

// A file of the most bytes a script may hold is taken; one byte more is refused, unread.
TEST(KeyScript, LongestScriptIsTakenAndOneByteMoreRefused) {
  fourplane_test::Workdir dir;
  const std::filesystem::path path = dir.pc() / "keys.txt";
  dir.write("keys.txt", "");
  std::filesystem::resize_file(path, longest_key_script);
  EXPECT_EQ(check_key_script(path.string()).error, "");
  std::filesystem::resize_file(path, longest_key_script + 1);
  const std::string error = check_key_script(path.string()).error;
  EXPECT_NE(error.find("longer than 64 MiB"), std::string::npos) << error;
  EXPECT_NE(error.find("keys.txt"), std::string::npos) << error;
}

TEST(Options, ParsesEveryOptionInBothSpellings) {
  const std::vector<const char*> args = {
      "--headless", "--keys",   "k.txt",  "--capture-dir=caps", "--trace", "t.txt",
      "--scale=3",  "--aspect", "square", "--ega-memory=64"};
  const ParsedOptions parsed = parse_options(args);
  ASSERT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.headless);
  EXPECT_EQ(parsed.options.keys_file, "k.txt");
  EXPECT_EQ(parsed.options.capture_dir, std::filesystem::path("caps"));
  EXPECT_EQ(parsed.options.trace_file, "t.txt");
  EXPECT_EQ(parsed.options.scale, 3);
  EXPECT_EQ(parsed.options.aspect, Aspect::square);
  EXPECT_EQ(parsed.options.ega_kilobytes, 64);
}

TEST(Options, PictureIsTypedWithoutItsExtension) {
  const std::vector<const char*> args = {"--headless", "pics/Sun-1.Scr"};
  const ParsedOptions parsed = parse_options(args);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.options.picture, std::filesystem::path("pics/Sun-1.Scr"));
  EXPECT_EQ(picture_typed_name(*parsed.options.picture), "Sun-1");
}

TEST(Options, RefusalsNameTheCulprit) {
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"--bogus"}, "--bogus"},           {{"--scale", "x"}, "--scale"},
      {{"--scale=17"}, "--scale"},        {{"--aspect=16:9"}, "16:9"},
      {{"--ega-memory", "512"}, "512"},   {{"--trace"}, "--trace"},
      {{"--headless=yes"}, "--headless"}, {{"picture.png"}, "picture.png"},
      {{"a.scr", "b.scr"}, "b.scr"},      {{"d/toolong99.scr"}, "toolong99.scr"},
  };
  for (const auto& [args, culprit] : cases) {
    SCOPED_TRACE(culprit);
    const ParsedOptions parsed = parse_options(args);
    EXPECT_NE(parsed.error.find(culprit), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

// The page keeps the trace in an array: each line reaches the sink whole, as the file has
// it, without the line break.
std::vector<std::string> sunk;
TEST(Trace, EveryLineReachesItsSinkAsTheFileHasIt) {
  sunk.clear();
  fourplane_test::Workdir dir;
  {
    Trace trace;
    ASSERT_EQ(trace.open(dir.root() / "trace.txt", std::nullopt), "");
    trace.send_to([](std::string_view line) { sunk.emplace_back(line); });
    trace.line("text", "Filename to Load <ENTER>=egascrna? ");
    trace.line("beep");
    trace.line("capture", "SNAP0001.SCR");
    trace.line("end", "0");
  }
  const std::vector<std::string> lines = {"text Filename to Load <ENTER>=egascrna? ", "beep",
                                          "capture SNAP0001.SCR", "end 0"};
  EXPECT_EQ(sunk, lines);
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  EXPECT_EQ(fourplane_test::read_file(dir.root() / "trace.txt"), file);
}

}  // namespace
}  // namespace host
