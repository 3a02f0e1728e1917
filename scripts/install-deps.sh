#!/usr/bin/env bash
# Installs the Debian packages the build needs and, unless --build is given, those the tests and
# the benchmarks need too.
#   scripts/install-deps.sh           everything: what scripts/test.sh and the benchmarks use
#   scripts/install-deps.sh --build   only what the library, its tools and companions build on
#   scripts/install-deps.sh --real-documents   everything, and the office suite and text tools of
#                                     bench/real_documents.sh
set -euo pipefail
build_packages=(
  cmake g++ make pkg-config ninja-build
  libarchive-dev                    # the archive library Unvelo.dll (optional: archives off without it)
  libchm-dev                        # compiled HTML help in Unvelo.dll, through chmlib
  libbfio-dev libolecf-dev          # compound files (OLE2): the converter's DOC/XLS/PPT, the MSG companion (optional)
  libpff-dev                        # PST stores (optional; libpff's header needs libbfio-dev)
  libpoppler-cpp-dev libqpdf-dev    # the converter's PDF, with qpdf for annotations (optional: PDF off without them)
  zlib1g-dev                        # the converter's compressed PowerPoint OLE objects
  libgumbo-dev                      # HTML text content: the HTML5 tokenizer and its named references (optional)
  libpugixml-dev libzip-dev         # the converter's OOXML and OpenDocument (required)
  libleptonica-dev libtesseract-dev tesseract-ocr-chi-sim tesseract-ocr-eng   # image preparation, Pylith.dll (optional)
  tesseract-ocr-osd                 # Pylith.dll turns pages upright by orientation detection
)
test_packages=(
  clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  grep
  ripgrep ugrep                     # beside grep in the whole-file and matcher benchmarks
  chromium fonts-wqy-microhei       # renders the HTML report in its test (with CJK glyphs)
  dpkg-dev                          # dpkg-shlibdeps for the .deb package
  lintian                           # the .deb and its -dbgsym package are checked in the debian_package test
  catdoc                            # catdoc, xls2csv, catppt: bench/office_binary_compare.sh compares with them
  pff-tools                         # pffexport for the PST benchmark
  zip unzip p7zip-full genisoimage gcab libarchive-tools dpkg   # archives made by the tests and before them
  tar gzip bzip2 xz-utils zstd lz4  # tar czf / cjf / cJf / --zstd and single compressed files in the archive tests
  poppler-utils qpdf                # pdftotext for the converter's benchmark, qpdf for its encrypted tests
  tesseract-ocr                     # the OCR benchmark
  util-linux                        # setpriv: the tool's tests read unreadable files as an unprivileged user
  mmdebstrap                        # the clean Debian root of scripts/test-package-root.sh
  imagemagick                       # renders the OCR benchmark's images
  time                              # /usr/bin/time: the benchmarks' peak memory
  python3                           # the mail benchmark's other side; real_documents.sh reads JSON with it
)
# Only the real-document check (bench/real_documents.sh) needs these; an office suite is too large
# to install for every test run.
real_document_packages=(
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui   # saves templates in every format
  odt2txt unrtf html2text python3-docx libpython3.11-testsuite   # its text tools and sample files
)
case "${1:-}" in
  --build) "$(dirname "$0")/apt-install.sh" "${build_packages[@]}" ;;
  --real-documents) "$(dirname "$0")/apt-install.sh" "${build_packages[@]}" "${test_packages[@]}" "${real_document_packages[@]}" ;;
  *) "$(dirname "$0")/apt-install.sh" "${build_packages[@]}" "${test_packages[@]}" ;;
esac
