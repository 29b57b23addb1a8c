#!/usr/bin/env bash
# scripts/setup on a ready machine and on one that lacks a package, with sudo, apt-get (and,
# for the second case, dpkg-query and id) replaced by stand-ins that record how they are called;
# then the title font's fetch with npm replaced. The script runs from a copy in a tree of its
# own, so that the fonts it finds or installs are the test's.
set -uo pipefail

WORK="$(mktemp -d /tmp/vorlix_setup_test.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/tree/scripts" "$WORK/tree/resources/fonts"
cp "$1/scripts/setup" "$WORK/tree/scripts/setup"
SETUP="$WORK/tree/scripts/setup"
FONTS="$WORK/tree/resources/fonts"
echo font >"$FONTS/Orbitron-Medium.ttf"
echo licence >"$FONTS/OFL.txt"
# The profile sounds are there already, so the generator is not run.
mkdir -p "$WORK/tree/resources/audio/profile_sounds"
echo mp3 >"$WORK/tree/resources/audio/profile_sounds/profile_9.mp3"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

stub() {  # stub DIR NAME BODY
  printf '#!/usr/bin/env bash\n%s\n' "$3" >"$1/$2"
  chmod +x "$1/$2"
}

# 1. Every listed package is installed here (the test command runs the setup first): the
#    script must not reach the package manager or sudo at all.
ready="$WORK/ready"
mkdir -p "$ready"
for tool in sudo apt-get apt; do
  stub "$ready" "$tool" "echo \"$tool \$*\" >>'$WORK/ready.calls'; exit 1"
done
out="$(PATH="$ready:$PATH" bash "$SETUP" 2>&1)"
status=$?
[ $status -eq 0 ] || fail "setup on a ready machine ended with $status: $out"
[ ! -e "$WORK/ready.calls" ] || fail "setup on a ready machine called: $(cat "$WORK/ready.calls")"
[ "$out" = "setup: all packages present" ] || fail "unexpected output on a ready machine: $out"

# 2. One package missing, run by an ordinary user: apt runs through sudo, non-interactively,
#    and installs only what is missing.
lacking="$WORK/lacking"
mkdir -p "$lacking"
stub "$lacking" dpkg-query 'for a in "$@"; do last="$a"; done
if [ "$last" = "xdotool" ]; then echo -n "unknown ok not-installed"; else echo -n "install ok installed"; fi'
stub "$lacking" id 'echo 1000'
# sudo drops the caller's environment, as the real one does by default.
stub "$lacking" sudo "echo sudo >>'$WORK/lacking.calls'; exec env -i PATH=\"\$PATH\" \"\$@\""
stub "$lacking" apt-get "echo \"apt-get DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-} \$*\" >>'$WORK/lacking.calls'"
out="$(DEBIAN_FRONTEND=readline PATH="$lacking:$PATH" bash "$SETUP" 2>&1)"
status=$?
[ $status -eq 0 ] || fail "setup with a missing package ended with $status: $out"
expected="sudo
apt-get DEBIAN_FRONTEND=noninteractive update -q
sudo
apt-get DEBIAN_FRONTEND=noninteractive install -y -q --no-install-recommends xdotool"
calls="$(cat "$WORK/lacking.calls" 2>/dev/null)"
[ "$calls" = "$expected" ] || fail "calls with a missing package:
$calls
expected:
$expected"

# 3. The title font missing: a package that does not match the kept checksum is not
#    installed, and a failed fetch only warns; neither fails the setup.
rm -f "$FONTS"/*
fonts="$WORK/fonts"
mkdir -p "$fonts"
stub "$fonts" npm 'mkdir -p package/500Medium && echo fake >package/500Medium/Orbitron_500Medium.ttf &&
echo ofl >package/LICENSE_FONT && tar -czf expo-google-fonts-orbitron-0.4.2.tgz package && rm -rf package'
out="$(PATH="$fonts:$PATH" bash "$SETUP" 2>&1)"
status=$?
[ $status -eq 0 ] || fail "setup with a mismatching font package ended with $status: $out"
[ -z "$(ls -A "$FONTS")" ] || fail "a mismatching font package was installed: $(ls -A "$FONTS")"
echo "$out" | grep -q "does not match its checksum" || fail "no checksum message: $out"
echo "$out" | grep -q "warning: the title font could not be fetched" || fail "no warning: $out"
stub "$fonts" npm 'exit 1'
out="$(PATH="$fonts:$PATH" bash "$SETUP" 2>&1)"
status=$?
[ $status -eq 0 ] || fail "setup with a failing npm ended with $status: $out"
echo "$out" | grep -q "warning: the title font could not be fetched" || fail "no warning for a failing npm: $out"

[ $failures -eq 0 ] && echo "passed"
exit $failures
