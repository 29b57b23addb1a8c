#!/usr/bin/env bash
# The install rules and the Debian package of a built tree:
#   bash install_test.sh SOURCE_DIR BINARY_DIR
# 1. `cmake --install` into a temporary prefix gives the program, every file of resources/
#    under share/vorlix/resources, a desktop entry that desktop-file-validate accepts and that
#    names the installed program, and the icon at each hicolor size;
# 2. cpack makes one .deb whose files (dpkg-deb -c) are the same files under /usr and nothing
#    outside it, whose desktop entry names /usr/bin/vorlix, and whose Depends line holds the
#    libraries dpkg-shlibdeps found and the run-time packages the program needs.
set -uo pipefail
SRC="$1"
BIN="$2"
WORK="$(mktemp -d /tmp/vorlix_install_test.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

SIZES="16 22 24 32 48 64 128 256 512"
# What every installation holds, relative to its prefix.
expected="$WORK/expected"
{
  echo "bin/vorlix"
  echo "share/applications/vorlix.desktop"
  for s in $SIZES; do echo "share/icons/hicolor/${s}x${s}/apps/vorlix.png"; done
  (cd "$SRC/resources" && find . \( -type f -o -type l \) | sed 's|^\./|share/vorlix/resources/|')
} | LC_ALL=C sort >"$expected"

# 1. The prefix install.
prefix="$WORK/prefix with space"
out="$(cmake --install "$BIN" --prefix "$WORK/prefix" 2>&1)" || fail "cmake --install failed: $out"
(cd "$WORK/prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$WORK/installed"
diff -u "$expected" "$WORK/installed" >"$WORK/diff" || fail "installed files differ from the expected list: $(cat "$WORK/diff")"
[ -x "$WORK/prefix/bin/vorlix" ] || fail "the installed program is not executable"
entry="$WORK/prefix/share/applications/vorlix.desktop"
if [ -f "$entry" ]; then
  out="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate refused the entry: $out"
  [ -z "$out" ] || fail "desktop-file-validate had remarks: $out"
  grep -qx "Exec=$WORK/prefix/bin/vorlix" "$entry" || fail "the entry does not start the installed program: $(grep ^Exec "$entry")"
  grep -qx "Icon=vorlix" "$entry" || fail "the entry does not name the themed icon"
fi
for s in $SIZES; do
  png="$WORK/prefix/share/icons/hicolor/${s}x${s}/apps/vorlix.png"
  [ -f "$png" ] || continue
  # The PNG header's width and height, big-endian at bytes 16..23.
  dims="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')"
  want="$(printf ' 0 0 %d %d 0 0 %d %d' $((s / 256)) $((s % 256)) $((s / 256)) $((s % 256)))"
  [ "$dims" = "$want" ] || fail "icon ${s}x${s} has the header size$dims"
done
cmp -s "$SRC/resources/images/vorlix.png" "$WORK/prefix/share/vorlix/resources/images/vorlix.png" ||
  fail "the installed picture differs from the source"
# A prefix that an Exec line would have to quote: the entry falls back to the name in PATH.
out="$(cmake --install "$BIN" --prefix "$prefix" 2>&1)" || fail "cmake --install into '$prefix' failed: $out"
grep -qx "Exec=vorlix" "$prefix/share/applications/vorlix.desktop" ||
  fail "a prefix with a blank gave: $(grep ^Exec "$prefix/share/applications/vorlix.desktop")"
desktop-file-validate "$prefix/share/applications/vorlix.desktop" || fail "the entry of a prefix with a blank is invalid"

# 2. The package.
out="$(cpack --config "$BIN/CPackConfig.cmake" -B "$WORK/deb" 2>&1)" || fail "cpack failed: $out"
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
  grep -qx "Exec=/usr/bin/vorlix" "$WORK/unpacked/usr/share/applications/vorlix.desktop" ||
    fail "the packaged entry does not start /usr/bin/vorlix"
  desktop-file-validate "$WORK/unpacked/usr/share/applications/vorlix.desktop" || fail "the packaged entry is invalid"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install and package: ok"
