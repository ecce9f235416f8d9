#!/usr/bin/env bash
# The suite script run as a user starts it: from a folder of their own, with
# the source and build folders named relative to it. The tests run in
# scratch folders of their own, so a relative path handed on as it was
# reached nothing and every test failed on our side; one quick test must pass.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The scratch folders lie deeper than the user's, so that a relative path
# read from one of them cannot climb to the root and land right by chance.
mkdir -p "$work/user" "$work/scratch/a/b/c/d/e/f/g/h"
cd "$work/user"
TMPDIR="$work/scratch/a/b/c/d/e/f/g/h" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" python3 "$src/tools/piglit_suite.py" \
  --src "$(realpath --relative-to=. "$src")" --build "$(realpath --relative-to=. "$build")" --out run \
  --filter '^shaders@getuniform-01$' --no-peer --jobs 1 --timeout 120 >/dev/null
python3 - run/results.jsonl <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
if len(rows) != 1 or rows[0].get("ours") != "pass":
    sys.exit("piglit_suite_check: getuniform-01 through relative paths gave %r" % rows)
print("piglit_suite_check: the test passes through relative paths")
PY
