#!/usr/bin/env bash
# The layers and what each may use, as the design's table gives them, checked against what
# the build lets each layer's code include. The build compiles each layer against its own
# directory of links (build/layer_include/LAYER); this test shows that a header of a layer
# it may use compiles from there, that one of a layer it may not use is not found, and that
# every source of a layer is compiled against its directory alone.
# usage: layering_test.sh SOURCE_DIR BUILD_DIR CXX
set -euo pipefail
root="$1"
build="$2"
cxx="$3"
includes="$build/layer_include"
status=0
fail() { echo "layering: $*"; status=1; }

# A front-end (host/window, host/web) sees the host's common part and, of the machine, only
# what the host port gives: every platform header but these.
machine_only="platform/machine.h platform/dos_files.h platform/memory_drive.h platform/text_console.h"
front_end_platform=""
for header in $(cd "$root" && ls platform/*.h); do
  [[ " $machine_only " == *" $header "* ]] || front_end_platform+=" $header"
done

# layer: the layers it may use, then single headers of others it may include.
declare -A uses=(
  [platform]=""
  [services]="platform"
  [main_screen]="services platform/scan_codes.h"
  [zoom]="services platform/scan_codes.h"
  [app]="main_screen zoom services platform"
  [png]=""
  [host]="platform png"
  [front_end]="host$front_end_platform"
  [tools]="platform png"
  [entry]="app main_screen zoom services platform host front_end"
)
layers=(platform services main_screen zoom app png host front_end tools entry)

headers_of() {  # layer: its headers, relative to the source tree
  case "$1" in
    host) (cd "$root" && ls host/*.h) ;;
    front_end) (cd "$root" && find host/window host/web -name '*.h' | sort) ;;
    *) (cd "$root" && find "$1" -name '*.h' | sort) ;;
  esac
}
compile() {  # layer, source text on stdin: the compiler's messages; fails as it does
  "$cxx" -std=c++20 -fsyntax-only -I"$includes/$1" -x c++ - 2>&1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for layer in "${layers[@]}"; do
  [ -d "$includes/$layer" ] || { fail "no include directory for $layer"; continue; }
  allowed=()
  # What it may use compiles from its directory, with all that those headers include.
  : >"$work/allowed.cpp"
  for used in ${uses[$layer]}; do
    if [[ "$used" == */*.h ]]; then
      allowed+=("$used")
      echo "#include \"$used\"" >>"$work/allowed.cpp"
    elif [ "$used" = front_end ]; then
      allowed+=("host/window/" "host/web/")
    else
      allowed+=("$used/")
      headers_of "$used" | sed 's/.*/#include "&"/' >>"$work/allowed.cpp"
    fi
  done
  if ! compile "$layer" <"$work/allowed.cpp" >"$work/out"; then
    fail "$layer cannot include what it may use:"; head -n 5 "$work/out"
  fi
  # Every header of every other layer it may not use is out of its reach.
  for other in "${layers[@]}"; do
    [ "$other" = "$layer" ] && continue
    while IFS= read -r header; do
      permitted=false
      for a in "${allowed[@]}"; do
        [[ "$header" == "$a" || ( "$a" == */ && "$header" == "$a"* ) ]] && permitted=true
      done
      $permitted && continue
      if compile "$layer" <<<"#include \"$header\"" >"$work/out"; then
        fail "$layer can include $header"
      elif ! grep -q "$header: No such file" "$work/out"; then
        fail "$layer including $header fails otherwise than by not finding it:"; head -n 3 "$work/out"
      fi
    done < <(headers_of "$other")
  done
done

# Each layer's sources are compiled against its own directory and nothing else of the tree.
python3 - "$root" "$build" <<'EOF' || status=1
import json, os, shlex, sys
root, build = sys.argv[1], sys.argv[2]
includes = os.path.join(build, "layer_include")
bad = False
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    source = os.path.relpath(entry["file"], root)
    layer = source.split("/")[0]
    if source.startswith(("host/window/", "host/web/")):
        layer = "front_end"
    if layer not in ("platform", "services", "main_screen", "zoom", "app", "png", "host",
                     "front_end", "tools", "entry"):
        continue
    wanted = os.path.join(includes, layer)
    words = shlex.split(entry.get("command") or " ".join(entry["arguments"]))
    paths = [w[2:] if w != "-I" else None for w in words if w.startswith("-I")]
    paths += [words[i + 1] for i, w in enumerate(words[:-1]) if w in ("-isystem", "-I")]
    for path in filter(None, paths):
        path = os.path.normpath(path)
        inside = path == root or path.startswith(root + "/") or path.startswith(includes)
        if inside and path != wanted:
            print(f"layering: {source} is compiled with -I{path}")
            bad = True
sys.exit(1 if bad else 0)
EOF

# What the include paths cannot show.
if grep -En '#include *[<"](/|\.\./|[^">]*/\.\./)' "$root"/{platform,services,main_screen,zoom,app,png,host,entry}/*.{h,cpp} \
  "$root"/host/*/*.{h,cpp} "$root"/tools/*/*.{h,cpp} 2>/dev/null; then
  fail "an include by a path that leaves the include directories"
fi
if grep -ln 'SDL' "$root"/{platform,services,main_screen,zoom,app,entry}/*.{h,cpp} \
  "$root"/host/*.{h,cpp} "$root"/host/web/*.{h,cpp} 2>/dev/null; then
  fail "SDL outside host/window/"
fi
if grep -ln '<source_location>' "$root"/{platform,services,main_screen,zoom,app}/*.{h,cpp} 2>/dev/null; then
  fail "<source_location> below host/"
fi
exit $status
