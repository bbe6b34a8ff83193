#!/bin/sh
# Installs the Windows cross tool chain and Wine from Debian, and builds the Windows libraries
# (SDL2, libzip, libpng, libjpeg-turbo, GoogleTest) static from Debian's source packages of the
# versions installed for the Linux build, into a prefix outside the checkout that is reused while
# those versions and the tool chain stay the same (idempotent). Prints the prefix on its last line.
# ZK_WINDOWS_DEPS names the prefix; else it is a folder named by the versions built, below
# ${XDG_CACHE_HOME:-$HOME/.cache}/zephra-windows.
set -e
cd "$(dirname "$0")/.."
repo=$(pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

tools/deps.sh
tools/deps.sh g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  mingw-w64-x86-64-dev wine64 wine libz-mingw-w64-dev dpkg-dev nasm xz-utils zip ca-certificates

# The source package and version behind an installed package.
src_of() { dpkg-query -W -f='${source:Package}' "$1"; }
ver_of() { dpkg-query -W -f='${source:Version}' "$1"; }
LIBS="libsdl2-dev libzip-dev libpng-dev libjpeg62-turbo-dev googletest"
PAIRS="sdl2=libsdl2-dev zip=libzip-dev png=libpng-dev jpeg=libjpeg62-turbo-dev gtest=googletest"
# A key of versions: short names with each version (without epochs) that `version` gives for a
# package, the header-only libraries', the tool chain's and the recipe's (this script and the
# tool-chain file are part of what was built).
recipe=$(cat tools/windows-deps.sh cmake/mingw-w64-x86_64.cmake | sha256sum | cut -c1-8)
key_of() {
  k=""
  for pair in $PAIRS json=nlohmann-json3-dev zlib=libz-mingw-w64-dev; do
    k="$k${pair%%=*}-$($1 "${pair#*=}" | sed 's/^[0-9]*://')_"
  done
  k="${k}gcc-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)_"
  k="${k}mingw-$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)_"
  printf '%sr%s' "$k" "$recipe" | tr ':~' '__'
}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/zephra-windows
# The installed versions name what to build; the prefix is named by the versions built (the
# archive may hold a newer point release only), and $cache/<installed>.prefix says where it is.
key=$(key_of ver_of)
made=$cache/$key.prefix
if [ -f "$made" ]; then
  prefix=$(cat "$made")
  if [ -f "$prefix/.complete" ] && [ -z "${ZK_WINDOWS_DEPS:-}" -o "$prefix" = "${ZK_WINDOWS_DEPS:-}" ]; then
    echo "Windows libraries: $prefix"
    exit 0
  fi
fi
work=$cache/$key.work
mkdir -p "$work"

# apt-get source with a state of its own: deb-src lines for the archives and suites that the
# machine's deb lines name, with their keyrings, and its own lists and caches. The system's
# sources and lists stay as they are.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/)
             for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
               print "deb-src" (key != "" ? " [signed-by=" key "]" : "") " " u[i] " " s[j] " " comps
           types = ""; key = ""; comps = ""; nu = 0; ns = 0 }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ /, "") }
         field == "types" { types = $0 }
         field == "uris" { nu = split($0, u, " ") }
         field == "suites" { ns = split($0, s, " ") }
         field == "components" { comps = $0 }
         field == "signed-by" { key = $0 }
         END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f"
  done
} | sort -u >"$apt_dir/sources.list"
APT_OPTS="-o Dir::State=$apt_dir -o Dir::State::Lists=$apt_dir/lists -o Dir::Etc::SourceList=$apt_dir/sources.list
-o Dir::Etc::SourceParts=- -o Dir::Cache=$apt_dir/cache -o Dir::Cache::Archives=$apt_dir/cache/archives
-o Debug::NoLocking=true -o APT::Get::Only-Source=true"
# As root apt downloads as _apt, which cannot write into a user's cache; the files are still
# checked against the archive's signed index.
[ "$(id -u)" -eq 0 ] && APT_OPTS="$APT_OPTS -o APT::Sandbox::User=root"
# shellcheck disable=SC2086
apt-get -q $APT_OPTS update >"$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log" >&2; exit 1; }

# Unpacks the source package of an installed package into $work/<source>; prints the folder. The
# installed version first; where the archive no longer holds it (a point release replaced it), the
# newest of the same upstream version, with a warning.
fetch() {
  src=$(src_of "$1")
  ver=$(ver_of "$1")
  dir=$work/$src
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$work/dl-$src"
    mkdir -p "$work/dl-$src"
    # shellcheck disable=SC2086
    # shellcheck disable=SC2086
    if ! (cd "$work/dl-$src" && apt-get -q $APT_OPTS source --download-only "$src=$ver") >"$work/dl-$src.log" 2>&1
    then
      upstream=$(echo "$ver" | sed 's/^[0-9]*://; s/-[^-]*$//')
      # shellcheck disable=SC2086
      alts=$(apt-cache $APT_OPTS showsrc "$src" | sed -n 's/^Version: //p' | grep -F -- "$upstream" | sort -rVu)
      got=""
      for alt in $alts; do
        rm -rf "$work/dl-$src" && mkdir -p "$work/dl-$src"
        # shellcheck disable=SC2086
        if (cd "$work/dl-$src" && apt-get -q $APT_OPTS source --download-only "$src=$alt") >>"$work/dl-$src.log" 2>&1
        then
          got=$alt
          break
        fi
      done
      [ -n "$got" ] || { cat "$work/dl-$src.log" >&2; echo "windows-deps: no source of $src $ver" >&2; exit 1; }
      echo "windows-deps: $src $ver is no longer in the archive; building $got (the same upstream version)" >&2
    fi
    dpkg-source -x "$work/dl-$src"/*.dsc "$dir" >"$work/unpack-$src.log" 2>&1 ||
      { cat "$work/unpack-$src.log" >&2; exit 1; }
    sed -n 's/^Version: /'"$src"' /p' "$work/dl-$src"/*.dsc >>"$work/sources.txt"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# Configures, builds and installs one CMake project into the prefix, static.
build() {
  name=$1 dir=$2
  shift 2
  [ -f "$work/$name.built" ] && return 0
  echo "windows-deps: building $name" >&2
  rm -rf "$work/build-$name"
  { cmake -S "$dir" -B "$work/build-$name" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
      -DZK_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$work/build-$name" -j "$JOBS" &&
    cmake --install "$work/build-$name"; } >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log" >&2; exit 1; }
  touch "$work/$name.built"
}

sdl=$(fetch libsdl2-dev)
png=$(fetch libpng-dev)
jpeg=$(fetch libjpeg62-turbo-dev)
zip=$(fetch libzip-dev)
gtest=$(fetch googletest)
# The version of the source built for an installed package (sources.txt, from fetch), or the
# installed one for those not built here.
built_of() {
  v=$(awk -v s="$(src_of "$1")" '$1 == s { print $2 }' "$work/sources.txt" | tail -n 1)
  [ -n "$v" ] && echo "$v" || ver_of "$1"
}
prefix=${ZK_WINDOWS_DEPS:-$cache/$(key_of built_of)}
rm -f "$prefix/.complete"

# zlib is Debian's MinGW build; the prefix gets its static archive only, so nothing links the DLL.
mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/licences"
cp /usr/x86_64-w64-mingw32/include/zlib.h /usr/x86_64-w64-mingw32/include/zconf.h "$prefix/include/"
cp /usr/x86_64-w64-mingw32/lib/libz.a "$prefix/lib/"
sed "s|^prefix=.*|prefix=$prefix|" /usr/x86_64-w64-mingw32/lib/pkgconfig/zlib.pc >"$prefix/lib/pkgconfig/zlib.pc"
# The header-only libraries are the Linux packages' own.
cp -r /usr/include/nlohmann /usr/include/stb "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

build sdl2 "$sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build png "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DSKIP_INSTALL_PROGRAMS=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
build jpeg "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
# Deflate only (no bzip2, xz or zstd); AES through Windows' own BCrypt.
build zip "$zip" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
build gtest "$gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Everything here is static: what a library's .pc keeps for static links is what every link needs,
# and libzip's header declares its functions as DLL imports unless told otherwise.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  awk '/^Libs.private:/ { priv = priv " " substr($0, 15); next }
       /^Requires.private:/ { rpriv = rpriv " " substr($0, 19); next }
       { lines[++n] = $0 }
       END { for (i = 1; i <= n; i++) {
               l = lines[i]
               if (l ~ /^Libs:/) l = l priv
               if (l ~ /^Requires:/) { l = l rpriv; rpriv = "" }
               print l }
             if (rpriv != "") print "Requires:" rpriv }' "$pc" >"$pc.new"
  mv "$pc.new" "$pc"
done
sed -i 's/^Cflags:\(.*\)/Cflags:\1 -DZIP_STATIC/' "$prefix/lib/pkgconfig/libzip.pc"

# The licence texts of what the libraries put into an .exe, from the source packages' copyright
# files and the tool chain's.
cp "$sdl/debian/copyright" "$prefix/licences/SDL2.copyright.txt"
cp "$zip/debian/copyright" "$prefix/licences/libzip.copyright.txt"
cp "$png/debian/copyright" "$prefix/licences/libpng.copyright.txt"
cp "$jpeg/debian/copyright" "$prefix/licences/libjpeg-turbo.copyright.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/licences/zlib.copyright.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$prefix/licences/mingw-w64.copyright.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$prefix/licences/gcc-runtime.copyright.txt"

# The source packages built, by version (one may be newer than the Linux package; see fetch).
cp "$work/sources.txt" "$prefix/sources.txt"
rm -rf "$work"
echo "$key" >"$prefix/.complete"
echo "$prefix" >"$made"
echo "Windows libraries: $prefix"
