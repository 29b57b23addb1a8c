#!/usr/bin/env bash
# scripts/test, run from a copy in a tree of its own with stand-ins for the setup, the test
# environment, the test programs' runner and cmake and ctest (which record how they are
# called): the environments it starts and hands ctest, a background build that ends without
# its status, and a hangup while the background builds compile.
set -uo pipefail

WORK="$(mktemp -d /tmp/vorlix_test_command_test.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
TREE="$WORK/tree"
mkdir -p "$TREE/scripts" "$WORK/bin" "$WORK/build"
cp "$1/scripts/test" "$TREE/scripts/test"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

stub() {  # stub FILE BODY
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$1"
  chmod +x "$1"
}
stub "$TREE/scripts/setup" 'exit 0'
stub "$TREE/scripts/test-whole" "echo \"\${VORLIX_TESTENV:-}\" >>'$WORK/whole.calls'"
# The environments' stand-in: a set is folders with an env.sh and a resource spec of them.
stub "$TREE/scripts/testenv" "echo \"\$*\" >>'$WORK/testenv.calls'
case \"\$1\" in
  start-set)
    spec=''
    for ((i = 0; i < \$3; i++)); do
      mkdir -p \"\$2/env\$i\" && echo \"export VORLIX_TESTENV='\$2/env\$i'\" >\"\$2/env\$i/env.sh\"
      spec=\"\$spec\${spec:+,}env\$i\"
    done
    echo \"\$spec\" >\"\$2/resources.json\" ;;
  stop-set) rm -f \"\$2\"/env*/env.sh ;;
esac"
# A sanitizer tree's build does what STUB_BUILD says: "die" kills the background job that runs
# it (before it can write its status), "hang" compiles for ever; the main build does nothing.
stub "$WORK/bin/cmake" "case \" \$* \" in
  *' --target '*)
    case \"\${STUB_BUILD:-}\" in
      die) kill -KILL \"\$PPID\" ;;
      hang) sleep 300 & echo \$! >'$WORK/compiler.pid'; wait ;;
    esac ;;
esac
exit 0"
# One line per call (the resource spec file's text after it), written at once: two run at once.
stub "$WORK/bin/ctest" "line=\"\${VORLIX_TESTENV_ROOT:-} \$*\"
while [ \$# -gt 0 ]; do
  if [ \"\$1\" = --resource-spec-file ]; then line=\"\$line \$(cat \"\$2\")\"; fi
  shift
done
echo \"\$line\" >>'$WORK/ctest.calls'
exit 0"
run_test() { VORLIX_BUILD_DIR="$WORK/build" PATH="$WORK/bin:$PATH" timeout 120 bash "$TREE/scripts/test" "$@"; }

# 1. Two environments chosen: two PulseAudio environments and two PipeWire ones are started
#    and stopped (and one for the test programs whole, which run in it), the integration ctest
#    runs two at a time over a resource spec of both, and a background job that ended without
#    its status fails the run with a line, not a wait.
out="$(VORLIX_TEST_ENVIRONMENTS=2 STUB_BUILD=die run_test 2>&1)"
status=$?
[ $status -ne 0 ] && [ $status -ne 124 ] || fail "a background build that died: status $status: $out"
echo "$out" | grep -qx "tsan build: the background builds ended without finishing it" ||
  fail "no line for the ThreadSanitizer build that never ended: $out"
echo "$out" | grep -qx "asan build: the background builds ended without finishing it" ||
  fail "no line for the AddressSanitizer build that never ended: $out"
calls="$(cat "$WORK/testenv.calls")"
echo "$calls" | grep -qx 'start-set /tmp/vorlix-testenvs\.[^ ]* 2' &&
  echo "$calls" | grep -qx 'start-set /tmp/vorlix-pwenvs\.[^ ]* 2 --server pipewire' &&
  echo "$calls" | grep -qx 'start-set /tmp/vorlix-wholeenv\.[^ ]* 1' &&
  [ "$(echo "$calls" | grep -c '^stop-set ')" = 3 ] || fail "environments started and stopped: $calls"
integration="$(grep -- '-L integration -j 2 --resource-spec-file .*/resources.json --repeat until-pass:3 env0,env1$' \
  "$WORK/ctest.calls")"
[ -n "$integration" ] || fail "the integration tests' call and resources: $(cat "$WORK/ctest.calls")"
grep -qx '/tmp/vorlix-wholeenv\.[^ ]*/env0' "$WORK/whole.calls" ||
  fail "the test programs whole ran in: $(cat "$WORK/whole.calls" 2>/dev/null)"
root="${integration%% *}"
[ -n "$root" ] && [ ! -e "$root" ] || fail "the environments' folder ($root) is still there"

# 2. A number of environments that is none.
out="$(VORLIX_TEST_ENVIRONMENTS=0 run_test 2>&1)"
status=$?
[ $status -eq 2 ] || fail "VORLIX_TEST_ENVIRONMENTS=0 ended with $status: $out"
echo "$out" | grep -q "VORLIX_TEST_ENVIRONMENTS must be" || fail "no message for VORLIX_TEST_ENVIRONMENTS=0: $out"

# 3. A hangup while the sanitizer trees compile ends the run and the compiler with it.
rm -f "$WORK/compiler.pid"
VORLIX_TEST_ENVIRONMENTS=1 STUB_BUILD=hang run_test >"$WORK/hangup.out" 2>&1 &
run=$!
for ((i = 0; i < 300; i++)); do
  [ -s "$WORK/compiler.pid" ] && break
  sleep 0.1
done
compiler="$(cat "$WORK/compiler.pid" 2>/dev/null)"
if [ -z "$compiler" ]; then
  fail "the background build never started: $(cat "$WORK/hangup.out")"
  kill "$run" 2>/dev/null
else
  # The run's own process: timeout's child.
  script="$(pgrep -P "$run" -f 'scripts/test$' | head -n 1)"
  kill -HUP "${script:-$run}"
  wait "$run"
  status=$?
  [ $status -eq 129 ] || fail "a hangup ended the run with $status: $(cat "$WORK/hangup.out")"
  for ((i = 0; i < 50; i++)); do
    kill -0 "$compiler" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$compiler" 2>/dev/null; then
    fail "the background build still compiles after a hangup"
    kill "$compiler"
  fi
fi

[ $failures -eq 0 ] && echo "passed"
exit $failures
