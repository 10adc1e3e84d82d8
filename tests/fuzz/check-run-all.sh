#!/usr/bin/env bash
# fuzz/run-all's verdict on the metafile targets, with stand-ins for the fuzzer and for
# tessellon-render: libFuzzer's fork mode exits with the code of its last job, the timeout code
# when that job timed out; a timeout the helper contains is no finding, one it does not contain is.
# Usage: check-run-all.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: check-run-all.sh SOURCE_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A stand-in fuzzer: leaves a timed-out input where -artifact_prefix says and exits with the
# timeout code, as fork mode does when its last job timed out.
mkdir -p "$work/build/fuzz" "$work/build/cli"
cat >"$work/build/fuzz/fuzz_wmf" <<'FUZZER'
#!/usr/bin/env bash
for arg in "$@"; do
  case "$arg" in -artifact_prefix=*) prefix=${arg#-artifact_prefix=} ;; esac
done
printf 'slow' >"${prefix}timeout-0123abcd"
echo "#100: cov: 10 ft: 10 corp: 1 exec/s 10 oom/timeout/crash: 0/1/0 time: 1s job: 1 dft_time: 0"
echo "INFO: exiting: 70 time: 1s"
exit 70
FUZZER
chmod +x "$work/build/fuzz/fuzz_wmf"

# run-all runs from the source tree, whose fuzz/corpus it reads.
run() {
  (cd "$source_dir" && bash fuzz/run-all "$work/build" 1 wmf) >"$work/out" 2>&1
}

# 1. The helper contains it: the program ends with its message.
printf '#!/usr/bin/env bash\necho "tessellon-render: x.wmf: Metafile took too long to draw" >&2\nexit 1\n' \
  >"$work/build/cli/tessellon-render"
chmod +x "$work/build/cli/tessellon-render"
if ! run; then
  fail "a contained timeout was reported as a finding: $(cat "$work/out")"
fi
grep -q "findings 0" "$work/out" || fail "a contained timeout was counted as a finding: $(cat "$work/out")"
grep -q "contained by the helper: 1" "$work/out" || fail "the contained timeout was not told: $(cat "$work/out")"

# 2. The helper does not contain it: the program crashes.
rm -rf "$work/build/fuzz-findings"
printf '#!/usr/bin/env bash\nkill -SEGV $$\n' >"$work/build/cli/tessellon-render"
if run; then
  fail "a timeout the helper did not contain passed: $(cat "$work/out")"
fi
grep -q "fuzz: findings in wmf" "$work/out" || fail "no finding named: $(cat "$work/out")"

[ $failures -eq 0 ] && echo "fuzz/run-all: contained timeouts are no findings; others are"
exit $((failures > 0))
