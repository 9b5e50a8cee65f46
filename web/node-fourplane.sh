#!/bin/sh
# The Node build of fourplane, run as the native binary is: same arguments, same status.
exec node "$(dirname "$0")/fourplane.js" "$@"
