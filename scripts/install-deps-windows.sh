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
  dpkg-dev libz-mingw-w64-dev make pkg-config   # the field libraries from Debian's sources (build-windows-deps.sh)
  tesseract-ocr-eng tesseract-ocr-chi-sim       # the language data beside the Windows OCR programs,
  tesseract-ocr-osd                             # and the orientation data that turns pages upright
  zip p7zip-full gcab genisoimage libarchive-tools dpkg   # the archives of archive_route_test, made
  tar gzip bzip2 xz-utils zstd lz4                        # before the tests (make_archive_set.sh)
)
# wine32 is an i386 package: the architecture must be known before apt-get update.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
