#!/usr/bin/env bash
# Installs the Debian packages the native build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ninja-build
  clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  grep
  ripgrep ugrep                     # beside grep in the whole-file and matcher benchmarks
  chromium fonts-wqy-microhei       # renders the HTML report in its test (with CJK glyphs)
  dpkg-dev                          # dpkg-shlibdeps for the .deb package
  libarchive-dev libchm-dev         # the archive library Unvelo.dll (compiled HTML help through chmlib)
  libbfio-dev libolecf-dev          # compound files (OLE2): the converter's DOC/XLS/PPT, the MSG companion
  catdoc                            # catdoc, xls2csv, catppt: bench/office_binary_compare.sh compares with them
  libgumbo-dev                      # HTML text content (the HTML5 tokenizer and its named references)
  libpff-dev pff-tools              # PST stores (libpff's header needs libbfio-dev); pffexport for the PST benchmark
  zip unzip p7zip-full genisoimage gcab libarchive-tools dpkg   # archives made by the tests
  tar gzip bzip2 xz-utils zstd lz4  # tar czf / cjf / cJf / --zstd and single compressed files in the archive tests
  libpoppler-cpp-dev libpugixml-dev libzip-dev poppler-utils qpdf   # the converter's documents; pdftotext for its benchmark, qpdf for its encrypted tests
  libqpdf-dev                       # the converter's PDF annotations and attachment annotations
  zlib1g-dev                        # the converter's compressed PowerPoint OLE objects
  libleptonica-dev libtesseract-dev tesseract-ocr tesseract-ocr-chi-sim tesseract-ocr-eng   # image preparation, Pylith.dll, the OCR benchmark
)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
