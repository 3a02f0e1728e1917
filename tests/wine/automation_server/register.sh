#!/usr/bin/env bash
# Makes the Wine prefix of the automation tests and registers the stand-in Office server in it: register.sh PREFIX SERVER
set -euo pipefail
prefix=$1
server=$2
wine_run="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/wine-run.sh"
"$wine_run" "$prefix" wineboot -i >/dev/null 2>&1
# A fresh prefix finishes its set-up in the background; the first server start must not race it.
WINEPREFIX="$prefix" wineserver -w
"$wine_run" "$prefix" "$server" /RegServer
WINEPREFIX="$prefix" wineserver -w
