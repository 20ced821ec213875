#!/usr/bin/env bash
# Runs ctest in build directory $1 (further arguments go to ctest), then says why each skipped
# test was skipped: ctest itself only marks them "Skipped". A test that passes is not named:
# what shows is each failed or skipped test (a failure with its whole output) and ctest's
# summary. Testing/junit.xml keeps every test's output.
#   scripts/ctest.sh <build-dir> [ctest arguments...]
set -uo pipefail
cd "$1" && shift || exit 1
report=Testing/junit.xml
rm -f "$report"
passed='^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$'
ctest --output-on-failure --output-junit "$report" "$@" | { grep --line-buffered -Ev "$passed" || true; }
status=${PIPESTATUS[0]}
[ -s "$report" ] && python3 - "$report" <<'PYEOF'
import sys
import xml.etree.ElementTree as ET

skipped = []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.find("skipped") is None:
        continue
    lines = (case.findtext("system-out") or "").splitlines()
    # GoogleTest prints "<file>:<line>: Skipped", the reason, then "[  SKIPPED ] <test>"; a
    # script's reason is the last thing it printed.
    starts = [i for i, line in enumerate(lines) if line.endswith(": Skipped")]
    if starts:
        reason = []
        for line in lines[starts[0] + 1:]:
            if line.startswith("[  SKIPPED ]"):
                break
            reason.append(line.strip())
    else:
        reason = [line.strip() for line in lines if line.strip()][-1:]
    skipped.append((case.get("name"), " ".join(r for r in reason if r) or "it gave no reason"))
if skipped:
    print("Why the skipped tests did not run:")
    for name, reason in skipped:
        print("  %s: %s" % (name, reason))
PYEOF
exit "$status"
