#!/usr/bin/env bash
# Builds what the Windows cross build needs and Debian does not ship for mingw:
# bzip2, from Debian's own source package, compiled with the cross compiler into
# <prefix> (include/bzlib.h, lib/libbz2.a). Nothing is copied into the repository.
# Also links Boost's headers into <prefix>/include.
#   scripts/windows-deps.sh <prefix>
set -euo pipefail
prefix="${1:?usage: windows-deps.sh <prefix>}"
cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
mkdir -p "$prefix/include"
# Boost's header-only parts compile with mingw as they are; the link keeps the
# rest of the host's /usr/include out of the cross compiler's path.
[[ -d /usr/include/boost ]] || { echo "windows-deps: /usr/include/boost missing (libboost-dev)" >&2; exit 1; }
ln -sfn /usr/include/boost "$prefix/include/boost"
if [[ -f "$prefix/lib/libbz2.a" && -f "$prefix/include/bzlib.h" ]]; then
  exit 0
fi
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
# apt-get source needs a deb-src entry for the suite the machine runs.
if ! apt-get source --print-uris bzip2 >/dev/null 2>&1; then
  . /etc/os-release
  echo "windows-deps: adding a deb-src entry for $VERSION_CODENAME"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$VERSION_CODENAME" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/brivo-deb-src.sources >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
fi
work="$prefix/src"
rm -rf "$work" && mkdir -p "$work" "$prefix/include" "$prefix/lib"
(cd "$work" && apt-get source -qq bzip2 >/dev/null 2>&1)
src="$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'bzip2-*' | head -1)"
[[ -n "$src" ]] || { echo "windows-deps: bzip2 source not unpacked" >&2; exit 1; }
objs=()
for f in blocksort huffman crctable randtable compress decompress bzlib; do
  "$cc" -O2 -D_FILE_OFFSET_BITS=64 -c "$src/$f.c" -o "$work/$f.o"
  objs+=("$work/$f.o")
done
"$ar" rcs "$prefix/lib/libbz2.a" "${objs[@]}"
cp "$src/bzlib.h" "$prefix/include/"
echo "windows-deps: bzip2 for mingw in $prefix"
