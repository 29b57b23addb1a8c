#!/usr/bin/env bash
# The install rules and the Debian package of a built tree:
#   bash install_test.sh SOURCE_DIR BINARY_DIR
# 1. `cmake --install` into a temporary prefix gives the program, every file of resources/
#    under share/vorlix/resources, a desktop entry that desktop-file-validate accepts and that
#    names the installed program, the icon at each hicolor size, software-centre metadata that
#    appstreamcli accepts under the desktop entry's id, the manual page and the documents;
#    the program answers --help and --version and refuses an unknown option; the uninstall
#    script takes every file back. A prefix with a blank gives a quoted Exec line.
# 2. cpack makes one .deb whose files (dpkg-deb -c) are the same files under /usr and nothing
#    outside it, whose desktop entry names /usr/bin/vorlix, whose Depends line holds the
#    libraries dpkg-shlibdeps found and the run-time packages the program needs, whose
#    version is the program's, and on which lintian finds no error; cpack leaves the
#    install manifest of the build folder as it was.
set -uo pipefail
SRC="$1"
BIN="$2"
WORK="$(mktemp -d /tmp/vorlix_install_test.XXXXXX)"
# The build folder's install manifest belongs to whoever installed from it: kept and put back.
MANIFEST="$BIN/install_manifest.txt"
had_manifest=0
if [ -f "$MANIFEST" ]; then cp -p "$MANIFEST" "$WORK/manifest.kept" && had_manifest=1; fi
# cpack's own record of the package's files, beside it.
CPACK_MANIFEST="$BIN/install_manifest_Unspecified.txt"
had_cpack_manifest=0
[ -f "$CPACK_MANIFEST" ] && had_cpack_manifest=1
restore() {
  if [ $had_manifest -eq 1 ]; then cp -p "$WORK/manifest.kept" "$MANIFEST"; else rm -f "$MANIFEST"; fi
  [ $had_cpack_manifest -eq 1 ] || rm -f "$CPACK_MANIFEST"
  rm -rf "$WORK"
}
trap restore EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BIN/CMakeCache.txt"; }

VERSION="$(cache CMAKE_PROJECT_VERSION)"
APP_ID="$(cache VORLIX_APP_ID)"
MAINTAINER="$(cache VORLIX_PACKAGE_MAINTAINER)"
WEBSITE="$(cache VORLIX_WEBSITE_URL)"
[ -n "$VERSION" ] && [ -n "$APP_ID" ] || fail "the build's cache names no version or application id"
# The program's version (the window title and every other use of APP_VERSION) is the
# project's, through the generated header; no other number is written down for it.
grep -qx "#define VORLIX_VERSION \"$VERSION\"" "$BIN/generated/app/version.h" || fail "app/version.h does not hold $VERSION"
grep -q "APP_VERSION = VORLIX_VERSION;" "$SRC/app/main_script.h" || fail "APP_VERSION is not the project version"

SIZES="16 22 24 32 48 64 128 256 512"
# What every installation holds, relative to its prefix.
expected="$WORK/expected"
{
  echo "bin/vorlix"
  echo "share/applications/$APP_ID.desktop"
  echo "share/metainfo/$APP_ID.metainfo.xml"
  echo "share/man/man1/vorlix.1.gz"
  echo "share/doc/vorlix/copyright"
  echo "share/doc/vorlix/changelog.gz"
  echo "share/doc/vorlix/README.md"
  echo "share/doc/vorlix/CHANGELOG.md"
  for s in $SIZES; do echo "share/icons/hicolor/${s}x${s}/apps/vorlix.png"; done
  (cd "$SRC/resources" && find . \( -type f -o -type l \) | sed 's|^\./|share/vorlix/resources/|')
} | LC_ALL=C sort >"$expected"

# The program's answers on the command line, which come before any window or file.
check_command_line() {
  local program="$1" out rc
  out="$(HOME="$WORK/home" XDG_DATA_HOME= APPDATA= "$program" --version 2>&1)"; rc=$?
  [ $rc -eq 0 ] || fail "--version exited with $rc"
  [ "$out" = "Vorlix $VERSION" ] || fail "--version printed: $out"
  out="$(HOME="$WORK/home" XDG_DATA_HOME= APPDATA= "$program" --help 2>/dev/null)"; rc=$?
  [ $rc -eq 0 ] || fail "--help exited with $rc"
  for want in "Usage: vorlix" "--minimized" "--remove-cables" "--version" "Data folder: $WORK/home/.local/share/Vorlix"; do
    grep -qF -- "$want" <<<"$out" || fail "--help does not mention '$want': $out"
  done
  [ ! -e "$WORK/home/.local/share/Vorlix" ] || fail "--help made the data folder"
  out="$("$program" --no-such-option 2>&1 >/dev/null)"; rc=$?
  [ $rc -eq 2 ] || fail "an unknown option exited with $rc"
  grep -qF "unknown option '--no-such-option'" <<<"$out" || fail "an unknown option said on stderr: $out"
}

# 1. The prefix install.
prefix="$WORK/prefix"
out="$(cmake --install "$BIN" --prefix "$prefix" 2>&1)" || fail "cmake --install failed: $out"
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$WORK/installed"
diff -u "$expected" "$WORK/installed" >"$WORK/diff" || fail "installed files differ from the expected list: $(cat "$WORK/diff")"
[ -x "$prefix/bin/vorlix" ] || fail "the installed program is not executable"
entry="$prefix/share/applications/$APP_ID.desktop"
if [ -f "$entry" ]; then
  out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate refused the entry: $out"
  [ -z "$out" ] || fail "desktop-file-validate had remarks: $out"
  grep -qx "Exec=$prefix/bin/vorlix" "$entry" || fail "the entry does not start the installed program: $(grep ^Exec "$entry")"
  grep -qx "TryExec=$prefix/bin/vorlix" "$entry" || fail "the entry's TryExec: $(grep ^TryExec "$entry")"
  grep -qx "Icon=vorlix" "$entry" || fail "the entry does not name the themed icon"
fi
for s in $SIZES; do
  png="$prefix/share/icons/hicolor/${s}x${s}/apps/vorlix.png"
  [ -f "$png" ] || continue
  # The PNG header's width and height, big-endian at bytes 16..23.
  dims="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')"
  want="$(printf ' 0 0 %d %d 0 0 %d %d' $((s / 256)) $((s % 256)) $((s / 256)) $((s % 256)))"
  [ "$dims" = "$want" ] || fail "icon ${s}x${s} has the header size$dims"
done
cmp -s "$SRC/resources/images/vorlix.png" "$prefix/share/vorlix/resources/images/vorlix.png" ||
  fail "the installed picture differs from the source"
# No path of the checkout is left in the program as a place to look for resources.
! grep -qaF "$SRC/resources" "$prefix/bin/vorlix" || fail "the installed program holds the source path $SRC/resources"

# The software-centre metadata: valid, under the desktop entry's id, at the program's version.
metainfo="$prefix/share/metainfo/$APP_ID.metainfo.xml"
out="$(appstreamcli validate --no-net "$metainfo" 2>&1)" || fail "appstreamcli validate refused the metadata: $out"
grep -qF "<id>$APP_ID</id>" "$metainfo" || fail "the metadata's id is not $APP_ID"
grep -qF "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" || fail "the metadata launches no $APP_ID.desktop"
grep -q "<release version=\"$VERSION\" date=\"" "$metainfo" || fail "the metadata's release is not $VERSION"
if [ -n "$WEBSITE" ]; then grep -qF "<url type=\"homepage\">$WEBSITE</url>" "$metainfo" || fail "no homepage in the metadata"
else ! grep -q "<url" "$metainfo" || fail "the metadata names a homepage though the build has none"; fi
# The same metadata with a web site and a screenshot, as a publisher sets them, is valid too.
cmake -DWHAT=metainfo "-DCHANGELOG=$SRC/CHANGELOG.md" "-DTEMPLATE=$SRC/packaging/vorlix.metainfo.xml.in" "-DAPP_ID=$APP_ID" \
  -DWEBSITE=https://vorlix.example/ -DSCREENSHOT=https://vorlix.example/main-window.png \
  "-DOUTPUT=$WORK/$APP_ID.metainfo.xml" -P "$SRC/packaging/package_docs.cmake" >/dev/null 2>&1 ||
  fail "the metadata with a screenshot could not be made"
grep -qF "<image>https://vorlix.example/main-window.png</image>" "$WORK/$APP_ID.metainfo.xml" || fail "no screenshot in the metadata"
out="$(appstreamcli validate --no-net "$WORK/$APP_ID.metainfo.xml" 2>&1)" || fail "the metadata with a screenshot is invalid: $out"

# The manual page and the documents.
out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/vorlix.1.gz" 2>&1 >"$WORK/man.txt")" ||
  fail "man could not format the manual page: $out"
[ -z "$out" ] || fail "man warned about the manual page: $out"
for want in "vorlix --remove-cables" "--minimized" "--version" "removes the virtual cables Vorlix set up" "Vorlix $VERSION"; do
  tr -s ' \n' ' ' <"$WORK/man.txt" | grep -qiF -- "$want" || fail "the manual page lacks '$want'"
done
gzip -cd "$prefix/share/doc/vorlix/changelog.gz" | head -n 1 | grep -qx "vorlix ($VERSION) unstable; urgency=medium" ||
  fail "the changelog does not open with the release $VERSION"
head -n 1 "$prefix/share/doc/vorlix/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not machine-readable"
for want in "License: LicenseRef-Vorlix-EULA" "License: OFL-1.1" "nlohmann-json"; do
  grep -qF "$want" "$prefix/share/doc/vorlix/copyright" || fail "the copyright file lacks '$want'"
done
check_command_line "$prefix/bin/vorlix"

# The way back: every file goes, and the folders of the program's own with them.
out="$(cmake -P "$BIN/cmake_uninstall.cmake" 2>&1)" || fail "the uninstall script failed: $out"
left="$(cd "$prefix" && find . -type f -o -type l)"
[ -z "$left" ] || fail "the uninstall left files: $left"
[ ! -e "$prefix/share/vorlix" ] && [ ! -e "$prefix/share/doc/vorlix" ] || fail "the uninstall left the program's folders"

# A prefix that an Exec line has to quote: the entry quotes the path and stays valid.
spaced="$WORK/prefix with space"
out="$(cmake --install "$BIN" --prefix "$spaced" 2>&1)" || fail "cmake --install into '$spaced' failed: $out"
entry="$spaced/share/applications/$APP_ID.desktop"
grep -qxF "Exec=\"$spaced/bin/vorlix\"" "$entry" || fail "a prefix with a blank gave: $(grep ^Exec "$entry")"
grep -qxF "TryExec=$spaced/bin/vorlix" "$entry" || fail "a prefix with a blank gave: $(grep ^TryExec "$entry")"
out="$(desktop-file-validate "$entry" 2>&1)" && [ -z "$out" ] || fail "the entry of a prefix with a blank is invalid: $out"

# Installing refuses to go on without the title font (the checks, run against a source tree
# that lacks it).
mkdir -p "$WORK/fontless/resources"
sed "s|$SRC/resources/fonts|$WORK/fontless/resources/fonts|g" "$BIN/packaging/install_checks_and_entry.cmake" >"$WORK/checks.cmake"
out="$(cmake -DCMAKE_INSTALL_PREFIX="$WORK/fontless/prefix" -P "$WORK/checks.cmake" 2>&1)" &&
  fail "an install without the title font went on"
grep -qF "title font" <<<"$out" || fail "an install without the title font said: $out"
# Nor without the changelog, which a build without a package maintainer cannot write.
sed "s|$BIN/packaging/changelog.gz|$WORK/fontless/changelog.gz|g" "$BIN/packaging/install_checks_and_entry.cmake" >"$WORK/checks.cmake"
out="$(cmake -DCMAKE_INSTALL_PREFIX="$WORK/fontless/prefix" -P "$WORK/checks.cmake" 2>&1)" &&
  fail "an install without a package maintainer went on"
grep -qF "VORLIX_PACKAGE_MAINTAINER" <<<"$out" || fail "an install without a package maintainer said: $out"
[ ! -e "$WORK/fontless/prefix" ] || fail "a refused install wrote files"

# 2. The package.
cp -p "$MANIFEST" "$WORK/manifest.before"
out="$(cpack --config "$BIN/CPackConfig.cmake" -B "$WORK/deb" 2>&1)" || fail "cpack failed: $out"
cmp -s "$WORK/manifest.before" "$MANIFEST" || fail "cpack overwrote the build folder's install manifest"
debs=("$WORK"/deb/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made ${#debs[@]} packages: ${debs[*]}"
else
  deb="${debs[0]}"
  dpkg-deb -c "$deb" >/dev/null || fail "dpkg-deb -c failed"
  # The names alone (the listing of dpkg-deb -c splits names with blanks into columns).
  dpkg-deb --fsys-tarfile "$deb" | tar -t >"$WORK/contents" || fail "the package's files cannot be listed"
  # Every entry lies in ./usr (the folders leading to it included).
  outside="$(grep -v -E '^\./$|^\./usr/' "$WORK/contents" || true)"
  [ -z "$outside" ] || fail "the package installs outside /usr: $outside"
  grep -v '/$' "$WORK/contents" | sed 's|^\./usr/||' | LC_ALL=C sort >"$WORK/packaged"
  diff -u "$expected" "$WORK/packaged" >"$WORK/diff" || fail "packaged files differ from the expected list: $(cat "$WORK/diff")"
  [ "$(dpkg-deb -f "$deb" Package)" = "vorlix" ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
  # One version: the program's, the changelog's and the package's.
  [ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$deb" Version), not $VERSION"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$MAINTAINER" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
  [ "$(dpkg-deb -f "$deb" Homepage)" = "$WEBSITE" ] || fail "Homepage: '$(dpkg-deb -f "$deb" Homepage)', the build's '$WEBSITE'"
  long="$(dpkg-deb -f "$deb" Description | awk 'length > 80')"
  [ -z "$long" ] || fail "description lines over 80 columns: $long"
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "Depends: $depends"
  for want in libasound2-plugins xdg-utils libc6 libqt6widgets6 libqt6network6 libportaudio2 libpulse0 libsndfile1 \
              libsoxr0 libavformat59 libzip4 libxi6; do
    echo "$depends" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$want\( \|$\)" || fail "Depends lacks $want"
  done
  # Version bounds come from the shared library files (dpkg-shlibdeps), not from a fixed list.
  echo "$depends" | grep -q "libc6 (>= " || fail "libc6 carries no version from dpkg-shlibdeps"
  mkdir -p "$WORK/unpacked"
  dpkg-deb -x "$deb" "$WORK/unpacked" || fail "dpkg-deb -x failed"
  entry="$WORK/unpacked/usr/share/applications/$APP_ID.desktop"
  grep -qx "Exec=/usr/bin/vorlix" "$entry" || fail "the packaged entry does not start /usr/bin/vorlix"
  grep -qx "TryExec=/usr/bin/vorlix" "$entry" || fail "the packaged entry's TryExec is not /usr/bin/vorlix"
  desktop-file-validate "$entry" || fail "the packaged entry is invalid"
  ! grep -qaF "$SRC/resources" "$WORK/unpacked/usr/bin/vorlix" || fail "the packaged program holds the source path"
  check_command_line "$WORK/unpacked/usr/bin/vorlix"
  # Debian's policy checker: no error; its warnings are printed for the record.
  # Its temporary files go into the work folder, removed at the end.
  if lint="$(TMPDIR="$WORK" lintian --no-cfg --display-info --fail-on none "$deb" 2>&1)"; then
    echo "lintian:"
    echo "$lint"
    ! grep -q '^E: ' <<<"$lint" || fail "lintian found errors"
  else
    fail "lintian did not run: $lint"
  fi
fi

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install and package: ok"
