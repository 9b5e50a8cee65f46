#!/usr/bin/env bash
# Each layer includes only the layers it may use; the window library stays inside host/.
set -euo pipefail
root="$1"
status=0
check() {  # layer allowed-layers...
  local layer="$1"; shift
  local allowed="$*"
  local line target
  while IFS= read -r line; do
    target="${line#*\"}"; target="${target%%/*}"
    case " $allowed $layer " in
      *" $target "*) ;;
      *) echo "layering: $line"; status=1 ;;
    esac
  done < <(grep -Hn '#include "' "$root/$layer"/*.{h,cpp} 2>/dev/null || true)
}
check platform
check services platform
check main_screen services platform
check zoom services platform
check host platform
check app main_screen zoom services platform host
if grep -ln 'SDL' "$root"/{platform,services,main_screen,zoom,app}/*.{h,cpp} 2>/dev/null; then
  echo "layering: SDL outside host/"; status=1
fi
if grep -ln '<source_location>' "$root"/{platform,services,main_screen,zoom,app}/*.{h,cpp} 2>/dev/null; then
  echo "layering: <source_location> below host/"; status=1
fi
exit $status
