#!/usr/bin/env bash
# Runs a Windows program of the test suite under Wine: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is the suite's own; GBK (code page 936) is the ANSI code page there. The crash
# debugger is off, so a program that crashes ends at once instead of waiting for a debugger.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" LC_ALL=zh_CN.UTF-8
exec wine "$@"
