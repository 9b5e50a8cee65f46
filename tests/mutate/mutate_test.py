"""Tests of scripts/mutate: its operators on small fixtures, what it never touches, the lines
a diff selects, the sample, and whole runs on a tiny CMake project (the figure, survivors
with their diffs, mutants that do not build, a hung test, Ctrl+C, nothing leaked into the
tree)."""
import importlib.machinery
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import types
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "mutate")
# The tool is a script without a .py name: loaded by hand to reach its functions.
mutate = types.ModuleType("mutate")
importlib.machinery.SourceFileLoader("mutate", SCRIPT).exec_module(mutate)


def mutated(path, text):
    """Each mutant of text, applied: the set of mutated texts."""
    return {m.apply(text) for m in mutate.mutants_of(path, text)}


class Operators(unittest.TestCase):
    # Each case: source, then every text its mutants make (and nothing else).
    CPP_CASES = [
        ("bool f(int a, int b) { return a < b; }",
         {"bool f(int a, int b) { return a >= b; }",
          "bool f(int a, int b) { return a <= b; }",
          "bool f(int a, int b) { return {}; }"}),
        ("int f(int a) { return a + 1; }",
         {"int f(int a) { return a - 1; }",
          "int f(int a) { return a + 0; }",
          "int f(int a) { return {}; }"}),
        ("void f(int& x) { if (x > 0 && x < 9) g(x); }",
         {"void f(int& x) { if (x <= 0 && x < 9) g(x); }",
          "void f(int& x) { if (x >= 0 && x < 9) g(x); }",
          "void f(int& x) { if (x > 0 && x >= 9) g(x); }",
          "void f(int& x) { if (x > 0 && x <= 9) g(x); }",
          "void f(int& x) { if (x > 1 && x < 9) g(x); }",
          "void f(int& x) { if (x > 0 && x < 10) g(x); }",
          "void f(int& x) { if (x > 0 || x < 9) g(x); }",
          "void f(int& x) { if (!(x > 0 && x < 9)) g(x); }",
          "void f(int& x) { if (x > 0 && x < 9) {} }"}),
        # Swapped among operators of another precedence: bracketed, so that it builds.
        ("int f(int a, int b, int c) { return a | b | c; }",
         {"int f(int a, int b, int c) { return (a & b) | c; }",
          "int f(int a, int b, int c) { return a | (b & c); }",
          "int f(int a, int b, int c) { return {}; }"}),
        ("void f(int& x) { x++; x += 2; --x; }",
         {"void f(int& x) { x--; x += 2; --x; }",
          "void f(int& x) { {} x += 2; --x; }",
          "void f(int& x) { x++; x -= 2; --x; }",
          "void f(int& x) { x++; x += 3; --x; }",
          "void f(int& x) { x++; {} --x; }",
          "void f(int& x) { x++; x += 2; ++x; }",
          "void f(int& x) { x++; x += 2; {} }"}),
        ("bool f(bool done) { while (!done) step(); return true; }",
         {"bool f(bool done) { while (done) step(); return true; }",
          "bool f(bool done) { while (!done) {} return true; }",
          "bool f(bool done) { while (!done) step(); return false; }"}),
        ("unsigned f() { return 0x0F + 112'016 + 1u; }",
         {"unsigned f() { return 0x10 + 112'016 + 1u; }",
          "unsigned f() { return 0x0F + 112017 + 1u; }",
          "unsigned f() { return 0x0F + 112'016 + 0u; }",
          "unsigned f() { return 0x0F - 112'016 + 1u; }",
          "unsigned f() { return 0x0F + 112'016 - 1u; }",
          "unsigned f() { return {}; }"}),
        # A declaration in the condition is left alone; the negation is not.
        ("void f() { if (auto e = g(); !e.empty()) h(e); }",
         {"void f() { if (auto e = g(); e.empty()) h(e); }",
          "void f() { if (auto e = g(); !e.empty()) {} }"}),
        ("std::string f(std::string s) { return s + \"!\"; }",
         {"std::string f(std::string s) { return {}; }"}),
    ]

    # Code that holds no mutant: nothing of it is behaviour the tool may change.
    UNTOUCHED_CPP = textwrap.dedent("""\
        #include <vector>
        #define LIMIT (1 + 2)
        #if LIMIT > 2
        #endif
        // if (a < b + 1) return 1;
        /* a < b + 1; f(); */
        static_assert(sizeof(int) >= 4 && true, "ints");
        const char* s = "a < b + 1";
        const char* r = R"x(a < b + 1; ")x";
        const char c = '<';
        std::vector<std::vector<int>> v;
        template <typename T> struct S {
          S(const S&) = delete;
          S& operator=(const S&) = delete;
          bool operator==(const S&) const = default;
          int f(const T* p, T&& q);
        };
        struct M : public S<int> {
          explicit M(int a) : a_(a), b_(a) {}
          Foo bar(int a);
          void g() { Foo bar(a); bar.go(); }
          int a_;
          int b_;
        };
        """)

    def test_cpp_operators(self):
        for source, expected in self.CPP_CASES:
            with self.subTest(source=source):
                self.assertEqual(mutated("f.cpp", source), expected)

    def test_cpp_leaves_directives_comments_strings_and_declarations_alone(self):
        found = mutated("f.h", self.UNTOUCHED_CPP)
        # Only the call statement in g's body and nothing else.
        self.assertEqual(found, {self.UNTOUCHED_CPP.replace("bar.go();", "{}")})

    JS_CASES = [
        ("const x = a === b ? 1 : 2;",
         {"const x = a !== b ? 1 : 2;", "const x = a === b ? 0 : 2;",
          "const x = a === b ? 1 : 3;"}),
        ("if (ok) go();",
         {"if (!(ok)) go();", "if (ok) ;"}),
        ("function f(v) { return v.size > 3; }",
         {"function f(v) { return v.size <= 3; }", "function f(v) { return v.size >= 3; }",
          "function f(v) { return v.size > 4; }", "function f(v) { return undefined; }"}),
        # Template literals, regular expressions and object literals hold no mutant.
        ("const t = `${a < b} ${c + 1}`; const r = /a+b|c/g; const o = { k: f(1) };",
         {"const t = `${a < b} ${c + 1}`; const r = /a+b|c/g; const o = { k: f(0) };"}),
        ("const g = (e) => { e.x += 1; };",
         {"const g = (e) => { e.x -= 1; };", "const g = (e) => { e.x += 0; };",
          "const g = (e) => { ; };"}),
    ]

    def test_js_operators(self):
        for source, expected in self.JS_CASES:
            with self.subTest(source=source):
                self.assertEqual(mutated("page.js", source), expected)

    def test_each_mutant_says_where_and_what(self):
        text = "int f(int a) {\n  return a * 2;\n}\n"
        [multiplied] = [m for m in mutate.mutants_of("x/f.cpp", text) if m.new == "/"]
        self.assertEqual(multiplied.describe(), "x/f.cpp:2: arithmetic: `*` -> `/`")
        self.assertIn("-  return a * 2;\n+  return a / 2;\n", multiplied.diff(text))


class Bounds(unittest.TestCase):
    """What the tests of one mutant may take of the machine is bounded: a mutant that makes a
    loop write without end must not fill the disk."""

    def test_a_file_written_past_the_limit_ends_its_writer(self):
        tmp = tempfile.mkdtemp(prefix="mutate-bounds-")
        try:
            log = os.path.join(tmp, "log")
            status = mutate.Processes().run(
                ["sh", "-c", "head -c 100000 /dev/zero > big"], tmp, dict(os.environ), 60, log,
                {"RLIMIT_FSIZE": 4096})
            self.assertNotEqual(status, 0)
            self.assertLessEqual(os.path.getsize(os.path.join(tmp, "big")), 4096)
        finally:
            subprocess.run(["rm", "-rf", tmp])

    @unittest.skipUnless(os.geteuid() == 0, "only root mounts the bounded file system")
    def test_the_tests_temporary_files_have_a_bounded_file_system(self):
        copy = mutate.Copy("/nonexistent", "/nonexistent/copy-0")
        tmp = copy.fresh_tmp()
        try:
            stat = os.statvfs(tmp)
            self.assertLessEqual(stat.f_blocks * stat.f_frsize, 2 << 30)
            self.assertEqual(os.stat(tmp).st_mode & 0o7777, 0o1777)
        finally:
            copy.clean_tmp()
        self.assertFalse(os.path.exists(tmp))


def git(cwd, *args):
    subprocess.run(["git", "-C", cwd, *args], check=True, capture_output=True)


def make_repo(files):
    root = tempfile.mkdtemp(prefix="mutate-test-")
    git(root, "init", "-q", "-b", "main")
    git(root, "config", "user.email", "test@example.invalid")
    git(root, "config", "user.name", "test")
    write_files(root, files)
    git(root, "add", "-A")
    git(root, "commit", "-q", "-m", "start")
    return root


def write_files(root, files):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def numbered(n, changed=()):
    return "".join(f"int v{i} = {i * 10 if i in changed else i};\n" for i in range(1, n + 1))


class Selection(unittest.TestCase):
    def test_lines_changed_since_the_merge_base(self):
        root = make_repo({"a.cpp": numbered(10), "b.cpp": numbered(3)})
        git(root, "checkout", "-q", "-b", "work")
        write_files(root, {"a.cpp": numbered(10, changed={3, 7})})
        git(root, "commit", "-q", "-am", "work")
        # Main moves on: its change is not the branch's.
        git(root, "checkout", "-q", "main")
        write_files(root, {"b.cpp": numbered(3, changed={1})})
        git(root, "commit", "-q", "-am", "main")
        git(root, "checkout", "-q", "work")
        # Not committed yet, and not tracked yet: both count.
        write_files(root, {"a.cpp": numbered(10, changed={3, 7, 9}), "c.cpp": numbered(2)})
        base = mutate.default_base(root)
        self.assertEqual(mutate.changed_lines(root, base),
                         {"a.cpp": {3, 7, 9}, "c.cpp": None})
        self.assertEqual(mutate.changed_lines(root, base, ["c.cpp"]), {"c.cpp": None})

        args = mutate.parse_args(["--base", base, "--files", "a.cpp"])
        mutants, _ = mutate.choose_mutants(root, args)
        self.assertEqual({m.line for m in mutants}, {3, 7, 9})
        args = mutate.parse_args(["--files", "b.cpp"])
        mutants, _ = mutate.choose_mutants(root, args)
        self.assertEqual({m.line for m in mutants}, {1, 2, 3})

    def test_survivors_are_found_again_where_their_line_now_stands(self):
        # The survivor was on line 6, the second of three equal lines; a line has come in
        # above since. A line gone is reported lost.
        block = "int a = 1;\nrun(m);\nint b = 2;\nint c = 3;\n"
        root = make_repo({"f.cpp": "// new\n" + block * 3})
        try:
            row = {"path": "f.cpp", "line": 6, "column": 0, "operator": "statement removed",
                   "old": "run(m);", "new": "{}", "context": "run(m);", "outcome": "survived"}
            gone = dict(row, context="walk(m);", old="walk(m);")
            results = os.path.join(root, "results.json")
            with open(results, "w", encoding="utf-8") as f:
                json.dump([row, gone], f)
            mutants, texts, lost = mutate.earlier_survivors(results, root)
            self.assertEqual([m.line for m in mutants], [7])
            self.assertEqual(mutants[0].apply(texts["f.cpp"]).split("\n")[6], "{}")
            self.assertEqual(lost, [gone])
        finally:
            subprocess.run(["rm", "-rf", root])

    def test_a_failed_build_is_told_by_its_first_error(self):
        log = tempfile.NamedTemporaryFile("w", delete=False, suffix=".log")
        try:
            log.write("$ ctest --no-tests=error\n[ 10%] Building CXX object services/errors.h\n"
                      "platform/dos_error.h\nCMake Error at CMakeLists.txt:3 (message):\n"
                      "page.cpp:4:2: error: unused variable 'x' [-Werror]\n")
            log.close()
            self.assertEqual(mutate.first_error(log.name),
                             "page.cpp:4:2: error: unused variable 'x' [-Werror]")
            # From where the page's build began, and without a compiler's line: CMake's own.
            start = len("$ ctest --no-tests=error\n")
            with open(log.name, "w") as f:
                f.write("$ ctest --no-tests=error\nplatform/dos_error.h\n"
                        "CMake Error at CMakeLists.txt:3 (message):\n")
            self.assertEqual(mutate.first_error(log.name, start),
                             "CMake Error at CMakeLists.txt:3 (message):")
        finally:
            os.unlink(log.name)

    def test_sample_covers_every_file_before_a_second_line_of_any(self):
        # One file of many lines and three of one line each: a sample of four takes a line of
        # each file, whatever the seed.
        big = "".join(f"int f{i}(int a) {{ return a + {i + 2}; }}\n" for i in range(40))
        mutants = mutate.mutants_of("big.cpp", big)
        for name in ("a.cpp", "b.cpp", "c.cpp"):
            mutants += mutate.mutants_of(name, "int g(int a) { return a * 3; }\n")
        for seed in range(1, 6):
            with self.subTest(seed=seed):
                chosen = mutate.sample(mutants, 4, seed)
                self.assertEqual(sorted(m.path for m in chosen),
                                 ["a.cpp", "b.cpp", "big.cpp", "c.cpp"])

    def test_sample_covers_every_line_before_a_second_mutant_of_any(self):
        text = "".join(f"int f{i}(int a) {{ return a + {i + 2}; }}\n" for i in range(20))
        mutants = mutate.mutants_of("f.cpp", text)
        chosen = mutate.sample(mutants, 20, seed=7)
        self.assertEqual(sorted(m.line for m in chosen), list(range(1, 21)))
        again = mutate.sample(mutants, 20, seed=7)
        self.assertEqual([m.id for m in chosen], [m.id for m in again])
        self.assertNotEqual([m.id for m in chosen],
                            [m.id for m in mutate.sample(mutants, 20, seed=8)])


TINY_PROJECT = {
    ".gitignore": "/build/\n",
    "CMakeLists.txt": textwrap.dedent("""\
        cmake_minimum_required(VERSION 3.20)
        project(tiny CXX)
        set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
        add_library(calc STATIC calc.cpp)
        add_executable(tiny main.cpp)
        target_link_libraries(tiny calc)
        install(TARGETS tiny)
        enable_testing()
        add_executable(calc_test calc_test.cpp)
        target_link_libraries(calc_test calc)
        add_test(NAME calc COMMAND calc_test)
        add_executable(flaky_test flaky_test.cpp)
        add_test(NAME flaky COMMAND flaky_test)
        """),
    # Fails the first time it runs in a build, as a test under load may: no mutant is killed
    # by it, and the run without mutant still passes.
    "flaky_test.cpp": textwrap.dedent("""\
        #include <fstream>
        #include <string>
        int main(int, char** argv) {
          const std::string marker = std::string(argv[0]) + ".ran";
          if (std::ifstream(marker)) return 0;
          std::ofstream(marker) << "once";
          return 1;
        }
        """),
    "CMakePresets.json": json.dumps({"version": 3, "configurePresets": [
        {"name": "release", "binaryDir": "${sourceDir}/build/release",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}}]}),
    "calc.h": "#include <string>\nint add(int a, int b);\nint twice(int a);\n"
              "std::string shout(std::string s);\nvoid wait_for(const volatile bool& ready);\n"
              "inline int half(int a) { return a / 2; }\n",
    "calc.cpp": textwrap.dedent("""\
        #include "calc.h"
        int add(int a, int b) { return a + b; }
        int twice(int a) { return a * 2; }
        std::string shout(std::string s) { return s + std::string("!"); }
        void wait_for(const volatile bool& ready) { while (!ready) {} }
        #if defined(NEVER_DEFINED)
        int elsewhere(int a) { return a + 1; }
        #endif
        """),
    "main.cpp": '#include "calc.h"\nint main() { return add(1, 2) == 3 ? 0 : 1; }\n',
    "calc_test.cpp": textwrap.dedent("""\
        #include <sys/wait.h>
        #include <unistd.h>
        #include "calc.h"
        int main() {
          static volatile bool ready = true;
          // A child waits as well, as a test of the editor starts the editor: a run that is
          // ended must end the test's children too.
          const pid_t child = fork();
          wait_for(ready);
          if (child == 0) _exit(0);
          int status = 0;
          waitpid(child, &status, 0);
          return add(2, 3) == 5 && shout("a") == "a!" && half(8) == 4 ? 0 : 1;
        }
        """),
}


# The tiny project with a page of its own: a "web" build (here the native compiler, as the
# tool only asks CMake what it compiles) whose program checks twice(), which no native test
# does, and the stages that build and run it.
TINY_WITH_PAGE = dict(TINY_PROJECT, **{
    "CMakeLists.txt": TINY_PROJECT["CMakeLists.txt"].replace(
        "add_library(calc STATIC calc.cpp)\n",
        "add_library(calc STATIC calc.cpp spare.cpp)\nif(TINY_PAGE)\n"
        "  add_executable(page page.cpp)\n  target_link_libraries(page calc)\n  return()\n"
        "endif()\n"),
    "CMakePresets.json": json.dumps({"version": 3, "configurePresets": [
        {"name": "release", "binaryDir": "${sourceDir}/build/release",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}},
        {"name": "web", "binaryDir": "${sourceDir}/build/web",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Release", "TINY_PAGE": "ON"}}]}),
    "page.cpp": '#include "calc.h"\nint main() { return twice(3) == 6 ? 0 : 1; }\n',
    "scripts/web-sources": "#!/bin/sh\nmkdir -p build/web-sources/zlib\n",
    # The page's compiler takes no division, so that one mutant builds natively but not there.
    "scripts/build-web": "#!/bin/sh\nif grep -q 'a / 2' calc.cpp; then\n"
                         "  echo 'calc.cpp:3: error: no division on the page'; exit 1\nfi\n"
                         "cmake --preset web >/dev/null && cmake --build build/web >/dev/null\n",
    "scripts/test-node": "#!/bin/sh\ncmake --preset web >/dev/null && cmake --build build/web "
                         ">/dev/null && build/web/page\n",
    # Checked by no test at all; the page's second stage fails once, the first time it sees
    # it mutated, as a page test slowed past its time by a loaded machine does.
    "spare.cpp": "int spare(int a) { return a - 1; }\n",
    "scripts/test-web": "#!/bin/sh\ngrep -q 'a - 1;' spare.cpp && exit 0\n"
                        "[ -e build/flaked ] && exit 0\ntouch build/flaked\nexit 1\n",
})


class Runs(unittest.TestCase):
    """Whole runs on a tiny project, whose test checks add(), shout(), half() and wait_for()
    but not twice(), and whose other test fails once in each build."""

    def setUp(self):
        self.root = make_repo(TINY_PROJECT)
        self.tmp = tempfile.mkdtemp(prefix="mutate-tmp-")
        self.env = dict(os.environ, TMPDIR=self.tmp)

    def run_tool(self, *args, jobs=1):
        return subprocess.run([sys.executable, SCRIPT, *args, "--jobs", str(jobs)],
                              cwd=self.root, env=self.env, capture_output=True, text=True,
                              timeout=600)

    def assert_nothing_left(self, status=""):
        # The tree is as it was, the copy holds the file unmutated, and no test's temporary
        # directory is left.
        self.assertEqual(subprocess.run(["git", "-C", self.root, "status", "--porcelain"],
                                        capture_output=True, text=True).stdout, status)
        for copy in os.listdir(os.path.join(self.root, "build", "mutate")):
            if copy.startswith("copy-"):
                with open(os.path.join(self.root, "build", "mutate", copy, "calc.cpp")) as f:
                    self.assertEqual(f.read(), TINY_PROJECT["calc.cpp"])
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual(running_in(self.root), [])

    def test_figure_survivors_and_mutants_that_do_not_build(self):
        # Two copies at once: each mutant is built and tested in its own.
        result = self.run_tool("--files", "calc.cpp", "--count", "100", "--timeout", "20", jobs=2)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        out = result.stdout
        # add: two killed; twice: three survive; shout: one does not build, one killed;
        # wait_for: the negation removed hangs the test and is killed by the timeout;
        # elsewhere: not compiled at all, three mutants that change no code.
        self.assertIn("4 of 7 killed (1 of them by a timeout; 1 did not build; "
                      "3 compiled to the same code)", out)
        self.assertIn("== 3 compiled to the same code", out)
        self.assertIn("calc.cpp:7: arithmetic: `+` -> `-`", out)
        self.assertIn("== 3 survivors", out)
        self.assertIn("-int twice(int a) { return a * 2; }\n+int twice(int a) { return a / 2; }",
                      out)
        self.assertIn("== 1 did not build", out)
        self.assertIn("calc.cpp:4: arithmetic: `+` -> `-`", out)
        self.assertIn("killed (timed out): calc.cpp:5: negation removed", out)
        with open(os.path.join(self.root, "build", "mutate", "results.json")) as f:
            rows = json.load(f)
        self.assertEqual(sum(r["outcome"] == "survived" for r in rows), 3)
        self.assert_nothing_left()

        # The survivors again, once a test of twice() is there: all killed now.
        results = os.path.join(self.tmp, "..", os.path.basename(self.tmp) + "-results.json")
        os.rename(os.path.join(self.root, "build", "mutate", "results.json"), results)
        try:
            write_files(self.root, {"calc_test.cpp": TINY_PROJECT["calc_test.cpp"].replace(
                "add(2, 3) == 5", "add(2, 3) == 5 && twice(3) == 6")})
            git(self.root, "commit", "-q", "-am", "test twice")
            result = self.run_tool("--survivors-of", results)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("3 of 3 killed", result.stdout)
        finally:
            os.unlink(results)

    @unittest.skipUnless(shutil.which("emcc") or shutil.which("emcmake"),
                         "the tool learns the web build only where emscripten is")
    def test_code_both_builds_compile_goes_on_to_the_pages_tests(self):
        # twice() is checked only by the page: its mutants survive ctest and the page's tests
        # kill them, but for the one the page cannot build.
        subprocess.run(["rm", "-rf", self.root])
        self.root = make_repo(TINY_WITH_PAGE)
        for script in ("web-sources", "build-web", "test-node", "test-web"):
            os.chmod(os.path.join(self.root, "scripts", script), 0o755)
        git(self.root, "commit", "-q", "-am", "scripts")
        # Two copies: the second builds the page before its first mutant.
        result = self.run_tool("--files", "calc.cpp", "--count", "100", "--timeout", "20", jobs=2)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(self.root, "build", "mutate", "setup-copy-1.log")) as f:
            self.assertIn("--build " + os.path.join(self.root, "build", "mutate", "copy-1",
                                                    "build", "web"), f.read())
        self.assertIn("6 of 6 killed (1 of them by a timeout; 2 did not build; "
                      "3 compiled to the same code)", result.stdout)
        self.assertIn("(scripts/test-node)", result.stdout)
        self.assertIn("calc.cpp:3: error: no division on the page", result.stdout)
        # A stage's failure that does not come again kills nothing.
        result = self.run_tool("--files", "spare.cpp", "--count", "100", "--timeout", "20")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("0 of 3 killed", result.stdout)
        self.assertIn("(failed once and passed again: scripts/test-web)", result.stdout)

    def test_product_code_only_headers_included(self):
        # The header is product code through what includes it; the test's source is not.
        result = self.run_tool("--files", "calc.h", "calc_test.cpp", "--count", "100")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("skipped calc_test.cpp: no installed program is built from it",
                      result.stdout)
        self.assertIn("3 of 3 killed", result.stdout)
        # A budget spent before the first mutant: nothing run, and said so.
        result = self.run_tool("--files", "calc.h", "--count", "100", "--budget", "1")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("0 of 0 killed (3 not run)", result.stdout)

    def test_a_run_where_no_test_is_left_is_an_error_not_kills(self):
        # Every test excluded: ctest fails without failing a test, which tells nothing of any
        # mutant, not even in a copy whose earlier run left ctest a list of failed tests.
        result = self.run_tool("--files", "calc.h", "--count", "100")
        self.assertIn("3 of 3 killed", result.stdout)
        result = self.run_tool("--files", "calc.h", "--count", "100", "--exclude-tests", ".*")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("ctest ran no test, or failed without naming one (is any test left "
                      "after --exclude-tests?)", result.stderr)
        self.assertNotIn("killed", result.stdout)

    def test_what_a_run_killed_outright_left_mounted_is_taken_away(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        left = os.path.join(self.tmp, f"fourplane-mutate-{ended.pid}-copy-0-abcdef")
        os.mkdir(left)
        if os.geteuid() == 0:
            subprocess.run(["mount", "-t", "tmpfs", "fourplane-mutate", left], check=True)
        with open(os.path.join(left, "a test's file"), "w") as f:
            f.write("left")
        try:
            result = self.run_tool("--files", "calc.h", "--count", "1")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            with open("/proc/self/mounts") as f:
                self.assertNotIn(left, f.read())
            self.assert_nothing_left()
        finally:
            subprocess.run(["umount", "-l", left], capture_output=True)

    def test_what_the_command_line_names_must_exist(self):
        with open(os.path.join(self.tmp, "..", "not-results.json"), "w") as f:
            f.write("{}")
        cases = [
            (["--base", "no-such-revision"],
             "--base: no such revision in this repository: no-such-revision"),
            (["--files", "/etc/passwd"], "--files: /etc/passwd lies outside this repository"),
            (["--survivors-of", "/no/such/results.json"],
             "--survivors-of: cannot read /no/such/results.json: No such file or directory"),
            (["--survivors-of", os.path.join(self.tmp, "..", "not-results.json")],
             "is not a results file of scripts/mutate"),
            (["--budget", "0"], "--budget must be more than nothing"),
        ]
        try:
            for args, said in cases:
                with self.subTest(args=args):
                    result = self.run_tool(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(said, result.stderr)
                    self.assertNotIn("Traceback", result.stderr)
        finally:
            os.unlink(os.path.join(self.tmp, "..", "not-results.json"))
        self.assertFalse(os.path.exists(os.path.join(self.root, "build", "mutate")))

    def test_ctrl_c_ends_everything_and_restores_the_copy(self):
        # Only the mutant that hangs the test, given all the time in the world: its line is
        # the one change since the last commit.
        committed = TINY_PROJECT["calc.cpp"].replace("while (!ready) {}", "for (; !ready;) {}")
        write_files(self.root, {"calc.cpp": committed})
        git(self.root, "commit", "-q", "-am", "before")
        write_files(self.root, {"calc.cpp": TINY_PROJECT["calc.cpp"]})
        tool = subprocess.Popen(
            [sys.executable, SCRIPT, "--base", "HEAD", "--files", "calc.cpp", "--jobs", "1",
             "--timeout", "600"], cwd=self.root, env=self.env, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True)
        try:
            deadline = time.monotonic() + 300
            while time.monotonic() < deadline and not any(
                    "calc_test" in c for c in running_in(self.root)):
                time.sleep(0.2)
            self.assertTrue(any("calc_test" in c for c in running_in(self.root)))
            tool.send_signal(signal.SIGINT)
            out, _ = tool.communicate(timeout=60)
        finally:
            if tool.poll() is None:
                tool.kill()
        self.assertEqual(tool.returncode, 130, out)
        self.assertIn("interrupted", out)
        self.assert_nothing_left(status=" M calc.cpp\n")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.root, self.tmp])


def running_in(root):
    """The command lines of processes that run a program from inside root."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
            executable = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            continue
        if executable.startswith(root) or (root in command and "mutate" not in command):
            found.append(command)
    return found


if __name__ == "__main__":
    unittest.main()
