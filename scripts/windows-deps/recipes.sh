# The build of every field library, in order: recipes.sh <work folder> <prefix> <jobs> (called by build-windows-deps.sh).
set -euo pipefail
work=$1 prefix=$2 jobs=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sources.sh
. "$here/sources.sh"
host=i686-w64-mingw32
sysroot=/usr/$host
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$work/src"

# The headers of the static libraries declare their functions for a DLL unless told otherwise.
static_defines="-DLZMA_API_STATIC -DLIBARCHIVE_STATIC -DZIP_STATIC -DOPJ_STATIC"
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip
export CPPFLAGS="-I$prefix/include $static_defines" CFLAGS="-O2" CXXFLAGS="-O2" LDFLAGS="-L$prefix/lib -static"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR

cat > "$work/toolchain.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $prefix $sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT "$static_defines")
set(CMAKE_CXX_FLAGS_INIT "$static_defines")
CMAKE

step() { echo "==== $* ($(date +%T))"; }

# The unpacked tree of a Debian source package (patches applied), fetched once per build.
source_tree() {
  local dir
  dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n1)
  [[ -n $dir ]] || { echo "no source tree for $1" >&2; exit 1; }
  echo "$dir"
}

# The upstream version of an unpacked source tree (its folder is <package>-<version>).
source_version_of() { basename "$1" | sed 's/^[^-]*-//'; }

cmake_build() {   # cmake_build <source folder> <cmake options...>
  local src=$1; shift
  rm -rf "$src/_build"
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" "$@"
  cmake --build "$src/_build" -j "$jobs"
  cmake --install "$src/_build"
  # Static libraries only: an import library left in the prefix would make its DLL a run-time dependency.
  rm -f "$prefix"/lib/*.dll.a "$prefix"/bin/*.dll
}

configure_build() {   # configure_build <source folder> <configure options...>
  local src=$1; shift
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static "$@" &&
   make -j "$jobs" && make install)
}

# A static library from plain C sources: static_library <folder> <name> <sources...>
static_library() {
  local src=$1 name=$2; shift 2
  local objects=() file
  for file in "$@"; do
    $CC $CPPFLAGS $CFLAGS -c "$src/$file" -o "$src/${file%.c}.o"
    objects+=("$src/${file%.c}.o")
  done
  rm -f "$prefix/lib/lib$name.a"
  $AR rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

write_pc() {   # write_pc <name> <version> <libs> [private libs]
  cat > "$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: $1
Description: $1 (static, $host)
Version: $2
Cflags: -I\${includedir}
Libs: -L\${libdir} $3
Libs.private: ${4:-}
PC
}

# pc_fix <name> <sed expression>: corrects an installed .pc file.
pc_fix() { sed -i "$2" "$prefix/lib/pkgconfig/$1.pc"; }

# Win32 headers named with capitals (Synchapi.h) as the case-sensitive cross sysroot spells them.
lowercase_system_includes() {
  local file
  grep -rlE '#[[:space:]]*include[[:space:]]*<[A-Za-z0-9_]*[A-Z][A-Za-z0-9_]*\.h>' "$1" --include='*.[ch]' |
  while read -r file; do
    perl -pi -e 's{^(\s*#\s*include\s*<)([A-Za-z0-9_]+\.h)>}{ -e "'"$sysroot"'/include/\L$2" ? "$1\L$2>" : "$1$2>" }e' "$file"
  done
}

# Folds a static library into one object whose only global symbols are those matching the given
# patterns, so that two libraries carrying copies of the same internal libraries link together.
localise_library() {   # localise_library <archive> <pattern...>
  local archive=$1; shift
  local dir=$work/localise-$(basename "$archive" .a) pattern
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && $AR x "$archive")
  $host-ld -r -o "$dir/folded.o" "$dir"/*.o
  $host-nm -g --defined-only "$dir/folded.o" | awk '{ print $3 }' > "$dir/globals"
  : > "$dir/keep"
  for pattern in "$@"; do grep -E "^_?$pattern" "$dir/globals" >> "$dir/keep" || true; done
  $host-objcopy --keep-global-symbols="$dir/keep" "$dir/folded.o"
  rm -f "$archive"
  $AR rcs "$archive" "$dir/folded.o"
}

build_fetch() {
  (cd "$work/src" && apt-get source --only-source -q "${source_packages[@]}" >/dev/null)
}

build_zlib() {
  # Debian's static zlib, copied into the prefix so that every link finds it before the sysroot's
  # import library libz.dll.a.
  [[ -e $sysroot/lib/libz.a ]] || { echo "libz.a missing (libz-mingw-w64-dev)" >&2; exit 1; }
  cp "$sysroot/include/zlib.h" "$sysroot/include/zconf.h" "$prefix/include/"
  cp "$sysroot/lib/libz.a" "$prefix/lib/"
  write_pc zlib "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev | sed 's/+.*//')" "-lz"
}

build_iconv() {
  $CC -O2 -c "$here/iconv/iconv.c" -I"$here/iconv" -o "$work/iconv.o"
  cp "$here/iconv/iconv.h" "$prefix/include/"
  rm -f "$prefix/lib/libiconv.a" && $AR rcs "$prefix/lib/libiconv.a" "$work/iconv.o"
  write_pc iconv 1.0 "-liconv"
}

build_bzip2() {
  local src
  src=$(source_tree bzip2)
  # The header declares function pointers for a DLL on _WIN32; the static library declares functions.
  sed -i 's/^#ifdef _WIN32$/#if defined(_WIN32) \&\& defined(BZ_IMPORT_DLL)/' "$src/bzlib.h"
  static_library "$src" bz2 blocksort.c huffman.c crctable.c randtable.c compress.c decompress.c bzlib.c
  cp "$src/bzlib.h" "$prefix/include/"
  write_pc bzip2 1.0.8 "-lbz2"
}

build_xz_utils() {
  configure_build "$(source_tree xz-utils)" --disable-xz --disable-xzdec --disable-lzmadec --disable-lzmainfo \
    --disable-lzma-links --disable-scripts --disable-doc --disable-nls --enable-threads=vista
  pc_fix liblzma 's/^Cflags:\(.*\)$/Cflags:\1 -DLZMA_API_STATIC/'
}

build_libzstd() {
  local src
  src=$(source_tree libzstd)
  cmake_build "$src/build/cmake" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
}

build_libarchive() {
  local src
  src=$(source_tree libarchive)
  cmake_build "$src" -DPOSIX_REGEX_LIB=NONE -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
    -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_ZSTD=ON -DENABLE_LZMA=ON -DENABLE_BZip2=ON -DENABLE_ZLIB=ON -DENABLE_ICONV=OFF -DENABLE_CNG=ON \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF -DENABLE_TEST=OFF \
    -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DENABLE_WERROR=OFF -DENABLE_INSTALL=ON
  mv "$prefix/lib/libarchive_static.a" "$prefix/lib/libarchive.a"
  pc_fix libarchive 's/^Cflags:\(.*\)$/Cflags:\1 -DLIBARCHIVE_STATIC/; s/^Libs:\(.*\)$/Libs:\1 -lzstd -llzma -lbz2 -lz -lbcrypt/'
}

build_libzip() {
  cmake_build "$(source_tree libzip)" -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DBUILD_OSSFUZZ=OFF
  pc_fix libzip 's/^Cflags:\(.*\)$/Cflags:\1 -DZIP_STATIC/; s/^Libs:\(.*\)$/Libs:\1 -lzstd -llzma -lbz2 -lz -lbcrypt/'
}

build_pugixml() {
  cmake_build "$(source_tree pugixml)"
}

build_libpng() {
  cmake_build "$(source_tree libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON
}

build_libjpeg_turbo() {
  cmake_build "$(source_tree libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib"   # its own install rules read a relative one from the parent folder
}

build_tiff() {
  cmake_build "$(source_tree tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-docs=OFF -Dtiff-contrib=OFF \
    -Dcxx=OFF -Dwebp=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF -Dzstd=OFF -Dlzma=OFF -Djpeg=ON -Dzlib=ON
}

build_giflib() {
  local src
  src=$(source_tree giflib)
  static_library "$src" gif dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c
  cp "$src/gif_lib.h" "$prefix/include/"
}

build_libwebp() {
  cmake_build "$(source_tree libwebp)" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=ON -DWEBP_USE_THREAD=OFF
}

build_openjpeg2() {
  cmake_build "$(source_tree openjpeg2)" -DBUILD_CODEC=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_JPIP=OFF -DBUILD_DOC=OFF
  pc_fix libopenjp2 's/^Cflags:\(.*\)$/Cflags:\1 -DOPJ_STATIC/'
}

build_freetype() {
  cmake_build "$(source_tree freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_REQUIRE_ZLIB=ON -DFT_REQUIRE_PNG=ON
}

build_poppler() {
  cmake_build "$(source_tree poppler)" -DENABLE_UTILS=OFF -DENABLE_CPP=ON -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF \
    -DENABLE_QT5=OFF -DENABLE_QT6=OFF -DENABLE_BOOST=OFF -DENABLE_LIBCURL=OFF -DENABLE_LCMS=OFF -DENABLE_NSS3=OFF \
    -DENABLE_GPGME=OFF -DENABLE_LIBTIFF=OFF -DWITH_Cairo=OFF -DENABLE_SPLASH=ON -DENABLE_LIBOPENJPEG=openjpeg2 \
    -DENABLE_DCTDECODER=libjpeg -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF \
    -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF -DRUN_GPERF_IF_PRESENT=OFF -DFONT_CONFIGURATION=win32 \
    -DICONV_INCLUDE_DIR="$prefix/include" -DICONV_LIBRARIES="$prefix/lib/libiconv.a" -DEXTRA_WARN=OFF
  pc_fix poppler 's/^Libs:\(.*\)$/Libs:\1 -lopenjp2 -ljpeg -ltiff -lfreetype -lpng16 -lz -lgdi32/'
  pc_fix poppler-cpp 's/^Libs:\(.*\)$/Libs:\1 -lpoppler -lopenjp2 -ljpeg -ltiff -lfreetype -lpng16 -lz -liconv -lgdi32/'
}

build_leptonlib() {
  local src
  src=$(source_tree leptonlib)
  cmake_build "$src" -DBUILD_PROG=OFF -DSW_BUILD=OFF -DENABLE_WEBP=ON -DENABLE_OPENJPEG=ON -DENABLE_GIF=ON \
    -DENABLE_TIFF=ON -DENABLE_PNG=ON -DENABLE_JPEG=ON -DENABLE_ZLIB=ON
  lept_archive=$(find "$prefix/lib" -maxdepth 1 -name 'libleptonica*.a' | head -n1)
  [[ $lept_archive == "$prefix/lib/liblept.a" ]] || cp "$lept_archive" "$prefix/lib/liblept.a"
  write_pc lept 1.82.0 "-llept -ltiff -lwebpmux -lwebp -lopenjp2 -lgif -ljpeg -lpng16 -lz"
  sed -i 's|^Cflags: .*|Cflags: -I${includedir}/leptonica -I${includedir}|' "$prefix/lib/pkgconfig/lept.pc"
}

build_tesseract() {
  local src
  src=$(source_tree tesseract)
  # Its CMake links Ws2_32 as Windows spells it; the sysroot's library is lower case.
  ln -sf "$sysroot/lib/libws2_32.a" "$prefix/lib/libWs2_32.a"
  cmake_build "$src" -DBUILD_TRAINING_TOOLS=OFF -DDISABLE_CURL=ON -DDISABLE_ARCHIVE=ON -DOPENMP_BUILD=OFF \
    -DGRAPHICS_DISABLED=ON -DSW_BUILD=OFF -DBUILD_TESTS=OFF -DENABLE_LTO=OFF -DINSTALL_CONFIGS=ON \
    -DLeptonica_DIR="$prefix/lib/cmake/leptonica" -DDISABLE_TIFF=ON
  tess_archive=$(find "$prefix/lib" -maxdepth 1 -name 'libtesseract*.a' | head -n1)
  [[ $tess_archive == "$prefix/lib/libtesseract.a" ]] || cp "$tess_archive" "$prefix/lib/libtesseract.a"
  write_pc tesseract 5.3.0 "-ltesseract -lws2_32"
  sed -i 's|^Cflags: .*|Cflags: -I${includedir}|' "$prefix/lib/pkgconfig/tesseract.pc"
}

build_libbfio() {
  # Only its header: libolecf carries its own copy of the library, which it is known to work with,
  # and exports its functions (libbfio.pc names no library of its own).
  local src
  src=$(source_tree libbfio)
  lowercase_system_includes "$src"
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --disable-nls && make -C include install)
  write_pc libbfio "$(source_version_of "$src")" ""
}

libyal_build() {   # libyal_build <source package>
  local package=$1
  local src
  src=$(source_tree "$package")
  lowercase_system_includes "$src"
  # Each bundled library is the package's own copy (--with-...=no), not a prefix one.
  (cd "$src" && ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static --disable-nls \
     --without-libintl-prefix --with-libbfio=no --with-libcerror=no --with-libcdata=no --with-libclocale=no \
     --with-libcnotify=no --with-libcsplit=no --with-libcthreads=no --with-libuna=no --with-libcfile=no \
     --with-libcpath=no --with-libfcache=no --with-libfdata=no --with-libfdatetime=no --with-libfguid=no \
     --with-libfole=no --with-libfvalue=no --with-libfmapi=no --with-libfwnt=no --disable-python \
     --enable-multi-threading-support=no &&
   make -C include && make -C common)
  # The bundled libraries first, then the library that links them; the tools are not built.
  local dir
  for dir in "$src"/lib*/; do
    dir=$(basename "$dir")
    if [[ $dir != "$package" && -f $src/$dir/Makefile ]]; then make -C "$src/$dir" -j "$jobs"; fi
  done
  (cd "$src" && make -C "$package" -j "$jobs" && make -C include install && make -C "$package" install &&
   install -m644 "$package.pc" "$prefix/lib/pkgconfig/")
  rm -f "$prefix/lib/$package.la"
}

build_libolecf() {
  # Its bundled libbfio stays exported, and its header then offers the functions that take a
  # libbfio handle, as Debian's build on the system libbfio does.
  libyal_build libolecf
  $CC -O2 -c "$here/libbfio_error.c" -o "$work/libbfio_error.o"
  $AR rs "$prefix/lib/libolecf.a" "$work/libbfio_error.o"
  localise_library "$prefix/lib/libolecf.a" libolecf_ libbfio_
  sed -i 's/^#if defined( HAVE_LIBBFIO ) .*$/#if 1/' "$prefix/include/libolecf/features.h"
}

build_libpff() {
  libyal_build libpff
  localise_library "$prefix/lib/libpff.a" libpff_
  pc_fix libpff 's/^Libs:\(.*\)$/Libs:\1 -lz/'
}

# Every step in order; NORVEX_WINDOWS_DEPS_FROM=<step> resumes a kept work folder at that step.
steps=(fetch zlib iconv bzip2 xz-utils libzstd libarchive libzip pugixml libpng libjpeg-turbo tiff giflib libwebp openjpeg2 freetype poppler leptonlib tesseract libbfio libolecf libpff)
resume=${NORVEX_WINDOWS_DEPS_FROM:-}
for name in "${steps[@]}"; do
  [[ -z $resume || $name == "$resume" ]] || continue
  resume=
  step "$name"
  "build_${name//[^a-z0-9]/_}"
done
# Programs and documentation the libraries installed beside themselves are not needed.
rm -rf "$prefix/bin" "$prefix/share/doc" "$prefix/share/man" "$prefix"/lib/*.la
# The prefix is built in a work folder and then moved into the cache (or restored elsewhere): the
# .pc files name it relative to themselves.
sed -i "s|$prefix|\${pcfiledir}/../..|g" "$prefix"/lib/pkgconfig/*.pc
step done
