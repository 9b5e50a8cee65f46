#!/usr/bin/env bash
# from-png refuses an output named - and says a file of that name is given as ./-; given as
# ./-, from-png refuses it again (no name the editor can load). The hint cannot work there.
# usage: dash_hint.sh SCRTOOL PNG
set -u
tool=$1 png=$2
dir=$(mktemp -d) && cd "$dir" || exit 1
"$tool" from-png "$png" -
"$tool" from-png "$png" ./-
rm -rf "$dir"
