#!/usr/bin/env bash
# scripts/setup on a ready machine and on one that lacks a package, with sudo, apt-get (and,
# for the second case, dpkg-query and id) replaced by stand-ins that record how they are called.
set -uo pipefail

SETUP="$1/scripts/setup"
WORK="$(mktemp -d /tmp/vorlix_setup_test.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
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

[ $failures -eq 0 ] && echo "passed"
exit $failures
