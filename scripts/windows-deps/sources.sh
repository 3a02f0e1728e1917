# The Debian source packages of the Windows field libraries, in build order (zlib comes from libz-mingw-w64-dev).
# shellcheck disable=SC2034
source_packages=(
  bzip2 xz-utils libzstd libarchive libzip pugixml
  libpng1.6 libjpeg-turbo tiff giflib libwebp openjpeg2 freetype
  poppler leptonlib tesseract libbfio libolecf libpff
)
