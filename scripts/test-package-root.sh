#!/usr/bin/env bash
# The packages in a clean Debian root: installs libnorvex1, libnorvex-dev and norvex-tools with
# their dependencies, has an embedding host find a PDF hit through the installed companions,
# purges them and checks that nothing of them is left.
#
# Usage (as root): scripts/test-package-root.sh [build-dir]
# The root is made by mmdebstrap from Debian's archive (scripts/install-deps.sh installs it),
# a plain chroot without a container; the packages come from the archive too, so the run needs
# the network and takes a few minutes. It is not part of scripts/test.sh; the debian_package
# test checks the package itself on every CI run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
work=$(mktemp -d /var/tmp/norvex-root.XXXXXX)
root=$work/root
cleanup() {
  mountpoint -q "$root/proc" && umount "$root/proc"
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log"
debs=("$work"/package/*.deb)
# The host is built outside against the unpacked packages, as a user would build it elsewhere.
for deb in "${debs[@]}"; do dpkg -x "$deb" "$work/unpacked"; done
cc -O2 tests/install/host/host.c -I"$work/unpacked/usr/include" -L"$work/unpacked/usr/lib" -lnorvex -o "$work/host"

echo "== a clean $suite root"
# The root takes its packages from the mirror this machine's own apt sources name.
mirror=$(grep -h -o -P '^(deb\s+(\[[^]]*\]\s+)?|URIs:\s*)\K\S+' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
           /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
if [[ -z "$mirror" ]]; then
  echo "no Debian mirror in this machine's apt sources" >&2
  exit 1
fi
mmdebstrap --quiet --variant=apt --mode=root "$suite" "$root" "$mirror"
mount -t proc proc "$root/proc"
# What is there of Norvex: its files and anything named after it or its working folders.
ours() { (cd "$root" && find . -xdev \( -path ./proc -o -path ./tmp \) -prune -o \( -iname '*norvex*' -o -name '~NX*' \
  -o -name Kavrin.dll -o -name KavrinPdf.so -o -name Pylith.dll -o -name Tessvar.dll -o -name Unvelo.dll -o -name Draxum.dll \) -print | sort); }

echo "== install"
mkdir -p "$root/tmp/norvex/base"
cp "${debs[@]}" "$work/host" samples/documents/briefing.pdf "$root/tmp/norvex/"
chroot "$root" apt-get -qq update
inside=()
for deb in "${debs[@]}"; do inside+=("/tmp/norvex/$(basename "$deb")"); done
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y "${inside[@]}" > "$work/install.log"
test -x "$root/usr/lib/norvex/Kavrin.dll"
test -f "$root/usr/lib/norvex/KavrinPdf.so"
test -f "$root/usr/share/man/man1/norvex-scan.1.gz"
chroot "$root" dpkg-query -L libnorvex1 libnorvex-dev norvex-tools | sort -u > "$work/installed.txt"

echo "== an embedding host finds the PDF hit through the installed companions"
chroot "$root" /tmp/norvex/host /tmp/norvex/base /tmp/norvex/briefing.pdf '[secret]' | tee "$work/host.out"
grep -qx 'records: 1' "$work/host.out"
chroot "$root" norvex-scan --no-progress -l -e '[secret]' /tmp/norvex/briefing.pdf | grep -qx /tmp/norvex/briefing.pdf

echo "== purge"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get -qq purge -y --autoremove libnorvex1 libnorvex-dev norvex-tools \
  > "$work/purge.log"
left=$(ours)
while read -r path; do
  # The folders the package shares with others (/usr/lib, /usr/share/man/man1 ...) stay.
  [[ -e "$root$path" && ! -d "$root$path" ]] && left+=$'\n'"$path"
done < "$work/installed.txt"
if [[ -n "${left//[$'\n']/}" ]]; then
  echo "the purge left:$left" >&2
  exit 1
fi
if chroot "$root" dpkg-query -W libnorvex1 libnorvex-dev norvex-tools > /dev/null 2>&1; then
  echo "a Norvex package is still known to dpkg" >&2
  exit 1
fi
echo "clean root: install, PDF hit and purge passed"
