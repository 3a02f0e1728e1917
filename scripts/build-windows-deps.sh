#!/usr/bin/env bash
# Cross-builds the companions' field libraries (static, i686-w64-mingw32) from Debian's source packages into a cached prefix.
# build-windows-deps.sh          builds the prefix unless the cache holds it, then prints its path
# build-windows-deps.sh --key    prints the cache key (a hash of the recipe in windows-deps/, the
#                                toolchain's versions and the source versions)
# The cache lives outside the clone: $NORVEX_WINDOWS_DEPS_CACHE, by default /var/cache/norvex-windows-deps.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
recipe_dir=$scripts/windows-deps
cache_root=${NORVEX_WINDOWS_DEPS_CACHE:-/var/cache/norvex-windows-deps}
jobs=${NORVEX_WINDOWS_DEPS_JOBS:-$(nproc)}
# A cold build takes minutes; one that runs far longer is stuck and fails instead of holding CI.
time_limit=${NORVEX_WINDOWS_DEPS_TIME_LIMIT:-2400}
# shellcheck source=windows-deps/sources.sh
. "$recipe_dir/sources.sh"

log() { echo "build-windows-deps: $*" >&2; }

# deb-src entries mirroring the deb entries of Debian's own archive, so that apt-get source works.
ensure_source_entries() {
  local list=/etc/apt/sources.list.d/norvex-deb-src.sources
  if [[ ! -e $list ]]; then
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -e $file && $file != "$list" ]] || continue
      # One stanza per blank-line-separated block; only deb stanzas on a Debian archive are mirrored.
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian/ {
             sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
    done > "$list.tmp"
    if [[ -e /etc/apt/sources.list ]]; then
      sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list > /etc/apt/sources.list.d/norvex-deb-src.list
    fi
    mv "$list.tmp" "$list"
  fi
  if ! apt-cache showsrc --only-source "${source_packages[0]}" 2>/dev/null | grep -q '^Version:'; then
    log "apt-get update (source indexes)"
    apt-get update >&2
  fi
}

source_version() {
  apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n1
}

cache_key() {
  {
    find "$recipe_dir" -type f | LC_ALL=C sort | xargs cat
    i686-w64-mingw32-gcc-posix -dumpfullversion
    dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev mingw-w64-i686-dev
    local p
    for p in "${source_packages[@]}"; do echo "$p $(source_version "$p")"; done
  } | sha256sum | cut -c1-16
}

"$scripts/apt-install.sh" dpkg-dev cmake ninja-build make pkg-config libz-mingw-w64-dev \
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 >&2
ensure_source_entries
key=$(cache_key)
if [[ ${1:-} == --key ]]; then echo "$key"; exit 0; fi
prefix=$cache_root/$key
if [[ -e $prefix/.complete ]]; then
  log "cached prefix $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/.build-$key.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "building $prefix from source packages (log: $work/build.log; $jobs jobs)"
start=$SECONDS
staging=$work/prefix
# The recipe runs from a copy, so that the key it was hashed under is the recipe that builds.
cp -r "$recipe_dir" "$work/recipe"
if ! timeout "$time_limit" bash "$work/recipe/recipes.sh" "$work" "$staging" "$jobs" >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log" >&2
  cp "$work/build.log" "$cache_root/last-failure.log"
  log "failed (full log: $cache_root/last-failure.log)"
  exit 1
fi
touch "$staging/.complete"
# Another build of the same key may have finished first: its prefix stays, ours is dropped.
if [[ ! -e $prefix/.complete ]]; then
  rm -rf "$prefix"
  mv "$staging" "$prefix"
fi
log "built in $((SECONDS - start)) s: $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
