#!/usr/bin/env bash
# Installs the Debian packages the Windows cross build and its Wine test run need.
set -euo pipefail
packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix mingw-w64-i686-dev   # i686-w64-mingw32 toolchain, POSIX threads
  binutils-mingw-w64-i686                       # i686-w64-mingw32-objdump for the export check
  googletest                                    # GoogleTest sources, built for the target
  wine wine32:i386                              # runs the 32-bit test programs
  locales                                       # zh_CN.UTF-8, so Wine's ANSI code page is 936
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
