#!/usr/bin/env bash
# Runs a Windows program of the test suite under Wine: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is the suite's own; GBK (code page 936) is the ANSI code page there.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
exec wine "$@"
