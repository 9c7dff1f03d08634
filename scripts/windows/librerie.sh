#!/usr/bin/env bash
# Cross-builds for Windows, from Debian's source packages, the libraries
# ZoMirel links, into $ZOMIREL_WINDOWS_PREFISSO (scripts/windows/comune.sh):
# the permissive ones static, GLib and GMime (LGPL) and Qt as DLLs. A step
# done is marked in .fatto/ and not done again.
# Usage: scripts/windows/librerie.sh [LIBRARY...]  (all by default)
set -euo pipefail
source "$(dirname "$0")/comune.sh"

P="$ZOMIREL_WINDOWS_PREFISSO"
SORGENTI="$CACHE/sorgenti"
LAVORO="$P/lavoro-$$"
mkdir -p "$P/include" "$P/lib/pkgconfig" "$P/bin" "$P/.fatto" "$SORGENTI" "$LAVORO"
trap 'rm -rf "$LAVORO"' EXIT
# Each step runs in a shell of its own, which reads these.
export P SORGENTI LAVORO radice TRIPLETTA LAVORI CACHE
export PKG_CONFIG_LIBDIR="$P/lib/pkgconfig" PKG_CONFIG_PATH=""
export CPPFLAGS="-I$P/include" LDFLAGS="-L$P/lib"
# CMake: the project's own toolchain file, with this prefix.
cmake_windows=(cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$radice/cmake/mingw-w64.cmake"
  -DZOMIREL_WINDOWS_PREFISSO="$P" -DCMAKE_INSTALL_PREFIX="$P" -DCMAKE_BUILD_TYPE=Release)
configura_windows=(--host=$TRIPLETTA --prefix="$P" --disable-shared --enable-static)

# Versions pinned: the newest security versions of some packages have no
# .dsc on the archive.
# "estrai PACKAGE=VERSION": the unpacked source, Debian's patches applied,
# in a fresh folder of $LAVORO; prints its path.
estrai() {
  local pacchetto="${1%%=*}" versione="${1#*=}" dsc
  versione="${versione#*:}"
  dsc="$SORGENTI/${pacchetto}_${versione}.dsc"
  [ -f "$dsc" ] || (cd "$SORGENTI" && apt-get source --download-only -qq "$1" >/dev/null)
  rm -rf "$LAVORO/$pacchetto"
  dpkg-source --no-check -x "$dsc" "$LAVORO/$pacchetto" >/dev/null
  echo "$LAVORO/$pacchetto"
}
# "estrai_originale PACKAGE=VERSION": the upstream tarball only, for a
# package whose Debian part is not on the archive.
estrai_originale() {
  local pacchetto="${1%%=*}" tarball
  (cd "$SORGENTI" && apt-get source --download-only --tar-only -qq "$1" >/dev/null 2>&1 ||  true)
  tarball="$(ls "$SORGENTI/${pacchetto}_${1#*=}"*.orig.tar.* | head -1)"
  rm -rf "$LAVORO/$pacchetto"
  mkdir -p "$LAVORO/$pacchetto"
  tar -xf "$tarball" -C "$LAVORO/$pacchetto" --strip-components=1
  echo "$LAVORO/$pacchetto"
}

# "statica FILE.pc [DEFINE...]": a static library's pkg-config file made to
# give what linking it needs: its private libraries with its own, and the
# DEFINEs that keep its headers from importing it from a DLL.
statica() {
  local pc="$P/lib/pkgconfig/$1" privati
  shift
  privati="$(sed -n 's/^Libs.private://p' "$pc" | tr '\n' ' ')"
  sed -i "s|^Libs:.*|& $privati|; /^Libs.private:/d" "$pc"
  for definizione in "$@"; do
    sed -i "s|^Cflags:.*|& -D$definizione|" "$pc"
  done
}

# "libreria NAME": runs costruisci_NAME once, timed, in a shell of its
# own; its output goes to a log, shown when it fails.
libreria() {
  [ -f "$P/.fatto/$1" ] && { echo "== $1: già costruita"; return 0; }
  if ! passo "$1" bash -c "set -euo pipefail; $(declare -p cmake_windows configura_windows); $(declare -f); costruisci_$1" \
      > "$LAVORO/$1.log" 2>&1; then
    tail -40 "$LAVORO/$1.log"
    echo "== $1: non riuscita"
    exit 1
  fi
  tail -1 "$LAVORO/$1.log"
  rm -rf "${LAVORO:?}"/*
  touch "$P/.fatto/$1"
}

costruisci_zlib() {
  cd "$(estrai zlib=1:1.2.13.dfsg-1)"
  CHOST=$TRIPLETTA ./configure --static --prefix="$P"
  make -s -j"$LAVORI" install
}

# win_iconv, which GLib carries, as the iconv of libxml2 and GMime.
costruisci_iconv() {
  cd "$(estrai glib2.0=2.74.6-2+deb12u9)"
  $CC -O2 -c glib/win_iconv.c -o win_iconv.o
  $AR rcs "$P/lib/libiconv.a" win_iconv.o
  cp "$radice/scripts/windows/sostituti/iconv.h" "$P/include/"
}

# A libintl that translates nothing: GLib links one.
costruisci_intl() {
  mkdir -p "$LAVORO/intl" && cd "$LAVORO/intl"
  $CC -O2 -c "$radice/scripts/windows/sostituti/intl.c" -o intl.o
  $AR rcs "$P/lib/libintl.a" intl.o
  cp "$radice/scripts/windows/sostituti/libintl.h" "$P/include/"
}

costruisci_libpng() {
  cd "$(estrai libpng1.6=1.6.39-2+deb12u5)"
  ./configure -q "${configura_windows[@]}"
  make -s -j"$LAVORI" install
  statica libpng16.pc
}

# ZIP and RAR reading for the invoices' attachments: zlib alone, no
# crypto, no other compressors, none of its programs. Its autotools files
# come from a newer libtool than Debian's: they are regenerated.
costruisci_libarchive() {
  cd "$(estrai libarchive=3.6.2-1+deb12u5)"
  autoreconf -fi
  ./configure -q "${configura_windows[@]}" --without-openssl --without-xml2 --without-expat --without-lzma \
    --without-zstd --without-lz4 --without-bz2lib --without-libb2 --without-cng --without-nettle \
    --without-mbedtls --without-iconv --disable-bsdtar --disable-bsdcpio --disable-bsdcat --disable-acl \
    --disable-xattr --with-zlib
  make -s -j"$LAVORI" install
  statica libarchive.pc LIBARCHIVE_STATIC
}

costruisci_openssl() {
  cd "$(estrai openssl=3.0.20-1~deb12u2)"
  ./Configure mingw64 no-shared no-tests no-module --prefix="$P" --libdir=lib
  make -s -j"$LAVORI" build_libs
  make -s install_dev
}

costruisci_pcre2() {
  cd "$(estrai pcre2=10.42-1)"
  # Linked statically, its functions are not imported from a DLL.
  ./configure -q "${configura_windows[@]}" --disable-pcre2grep-libz --disable-pcre2grep-libbz2 \
    CPPFLAGS="$CPPFLAGS -DPCRE2_STATIC"
  make -s -j"$LAVORI" install
  statica libpcre2-8.pc
}

costruisci_libffi() {
  cd "$(estrai libffi=3.4.4-1)"
  ./configure -q "${configura_windows[@]}" --disable-docs --disable-multi-os-directory
  make -s -j"$LAVORI" install
  statica libffi.pc FFI_STATIC_BUILD
}

# Debian's patches touch the autotools' inputs: they are regenerated, as
# Debian's own build does.
costruisci_libxml2() {
  cd "$(estrai libxml2=2.9.14+dfsg-1.3~deb12u6)"
  autoreconf -fi
  ./configure -q "${configura_windows[@]}" --without-python --without-lzma --without-http --without-ftp \
    --with-zlib="$P" --with-iconv="$P" LIBS="-liconv"
  make -s -j"$LAVORI" install
  statica libxml-2.0.pc
}

costruisci_libxslt() {
  cd "$(estrai libxslt=1.1.35-1+deb12u4)"
  autoreconf -fi
  ./configure -q "${configura_windows[@]}" --without-python --without-crypto --with-libxml-prefix="$P"
  make -s -j"$LAVORI" install
  statica libxslt.pc LIBXSLT_STATIC
  statica libexslt.pc LIBEXSLT_STATIC
}

costruisci_libharu() {
  cd "$(estrai_originale libharu=2.3.0+dfsg)"
  "${cmake_windows[@]}" -S . -B costruzione -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF
  cmake --build costruzione -j"$LAVORI"
  cmake --install costruzione
}

costruisci_curl() {
  cd "$(estrai curl=7.88.1-10+deb12u15)"
  "${cmake_windows[@]}" -S . -B costruzione -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_USE_STATIC_LIBS=ON -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_MANUAL=OFF
  cmake --build costruzione -j"$LAVORI"
  cmake --install costruzione
}

# The meson cross file: the compilers, pkg-config, Wine for the checks
# that run a program.
file_incrociato() {
  cat <<FINE
[binaries]
c = '$CC'
cpp = '$CXX'
ar = '$AR'
strip = '$TRIPLETTA-strip'
windres = '$WINDRES'
pkgconfig = 'pkg-config'
exe_wrapper = 'wine'

[properties]
pkg_config_libdir = '$P/lib/pkgconfig'

[built-in options]
c_args = ['-I$P/include']
c_link_args = ['-L$P/lib']
cpp_args = ['-I$P/include']
cpp_link_args = ['-L$P/lib']

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
FINE
}

costruisci_glib() {
  prepara_wine
  cd "$(estrai glib2.0=2.74.6-2+deb12u9)"
  file_incrociato > windows.txt
  meson setup costruzione --cross-file windows.txt --prefix="$P" --libdir=lib --buildtype=release \
    --default-library=shared --wrap-mode=nofallback -Dtests=false -Dinstalled_tests=false -Dnls=disabled \
    -Dman=false -Dgtk_doc=false -Dxattr=false -Dlibmount=disabled -Dselinux=disabled -Dsysprof=disabled
  ninja -C costruzione -j"$LAVORI"
  ninja -C costruzione install
}

costruisci_gmime() {
  cd "$(estrai gmime=3.2.13+dfsg-2)"
  touch ChangeLog
  autoreconf -fi
  # The names win_iconv gives the charsets, found by GMime's own probe run
  # under Wine.
  prepara_wine
  $CC $CPPFLAGS iconv-detect.c $LDFLAGS -liconv -o iconv-detect.exe
  wine ./iconv-detect.exe
  # libtool makes a DLL only of a library that promises no undefined
  # symbols (-no-undefined) and links static archives into it only when
  # told that every library will do (pass_all): iconv and zlib are static.
  ./configure -q ac_cv_have_iconv_detect_h=yes lt_cv_deplibs_check_method=pass_all --host=$TRIPLETTA --prefix="$P" --enable-shared --disable-static --disable-crypto \
    --disable-introspection --disable-vala --disable-gtk-doc --without-libidn --disable-glibtest LIBS="-liconv"
  # The DLL exports GMime's own functions only: exported, the zlib linked
  # into it would clash with the static zlib of the programs (libarchive's).
  make -s -j"$LAVORI" install LDFLAGS="$LDFLAGS -no-undefined -Wl,--exclude-libs,ALL"
}

# libbacktrace from GCC's sources: it reads MinGW's DWARF data for the
# names in the "Errore UI" trace.
costruisci_libbacktrace() {
  mkdir -p "$LAVORO/libbacktrace" && cd "$LAVORO/libbacktrace"
  tar -xf /usr/src/gcc-12/gcc-12.2.0-dfsg.tar.xz --strip-components=1 --wildcards \
    '*/libbacktrace/*' '*/include/*' '*/config/*' '*/config.guess' '*/config.sub' '*/install-sh' \
    '*/ltmain.sh' '*/missing' '*/mkinstalldirs' '*/move-if-change' '*/config-ml.in' '*/config.rpath'
  mkdir costruzione && cd costruzione
  ../libbacktrace/configure -q --host=$TRIPLETTA --prefix="$P" --disable-shared --enable-static
  make -s -j"$LAVORI"
  cp .libs/libbacktrace.a "$P/lib/"
  # backtrace.h takes uintptr_t from the gstdint.h that configure writes.
  cp ../libbacktrace/backtrace.h gstdint.h "$P/include/"
}

costruisci_googletest() {
  mkdir -p "$LAVORO/googletest" && cd "$LAVORO/googletest"
  "${cmake_windows[@]}" -S /usr/src/googletest -B costruzione
  cmake --build costruzione -j"$LAVORI"
  cmake --install costruzione
}

# Header-only: Debian's own headers serve Windows as they are.
costruisci_intestazioni() {
  ln -sfn /usr/include/boost "$P/include/boost"
  cp -r /usr/include/nlohmann "$P/include/"
  mkdir -p "$P/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$P/share/cmake/"
}

costruisci_qtbase() {
  cd "$(estrai qt6-base=6.4.2+dfsg-10)"
  # The tablet support needs wintab.h, which Debian's sources leave out.
  ./configure -prefix "$P/qt" -xplatform win32-g++ -qt-host-path /usr -release -shared \
    -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network \
    -no-feature-printsupport -no-feature-tabletevent -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype \
    -qt-harfbuzz -qt-pcre -qt-doubleconversion \
    -- -DCMAKE_TOOLCHAIN_FILE="$radice/cmake/mingw-w64.cmake" -DZOMIREL_WINDOWS_PREFISSO="$P"
  cmake --build . --parallel "$LAVORI"
  cmake --install .
}

tutte=(zlib libarchive iconv intl libpng openssl pcre2 libffi libxml2 libxslt libharu curl glib gmime
  libbacktrace googletest intestazioni qtbase)
for nome in "${@:-${tutte[@]}}"; do
  libreria "$nome"
done
echo "Librerie per Windows in $P"
