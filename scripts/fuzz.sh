#!/usr/bin/env bash
# Runs every libFuzzer target (the readers of outside input, a Wire as a control loads it, and the recorder's
# codec) for the given seconds each (default 60), seeded from docs/, the monitor's layouts and the Wire tests'
# example; fails on the first finding and keeps its input in build/fuzz-findings. Needs a build made with clang++
# present (build/bin/*_fuzz). Not part of the test suite.
set -euo pipefail
secs=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FM_BUILD:-$root/build}
bin=$build/bin
findings=$build/fuzz-findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

# The fenced blocks of a docs/ file after a heading, one seed each.
doc_blocks() {
  awk -v out="$2" 'BEGIN{n=0} /^```/{if(on){on=0;close(f)}else{on=1;n++;f=out "/doc" n}; next} on{print > f}' "$1"
}

mkdir -p "$work"/{layout,registry,scenario,formula,convert,delimited,stream,kestra,wire,html}
cp "$root"/monitor/layouts/*.layout "$work/layout/" 2>/dev/null || true
doc_blocks "$root/docs/layout-files.md" "$work/layout"
doc_blocks "$root/docs/registry-files.md" "$work/registry"
sed -n 's/^    //p' "$root/docs/scenario-files.md" > "$work/scenario/example"
printf 'board.2.encoder = 60 100 3\nphantom.rate = 300\nphantom.chunk = 217\n' > "$work/scenario/keys"
printf '(a + b) * 2 - sin(a) ^ 2 + b %% 3 - -a' > "$work/formula/seed"
printf '2025-12-27 17:22:30' > "$work/convert/date"
printf '1.5e3' > "$work/convert/number"
printf ',1,2,3\n4,5,6\nred,7\n' > "$work/delimited/seed"
# A Wire's stream (first byte even) from the Wire tests' example, and a property bag of its three texts (odd).
{ printf '\0'; printf "$(tr -d '\n' < "$root/core/wire/tests/golden/wire-example.hex" | sed 's/../\\x&/g')"; } > "$work/wire/stream"
printf '\1\3\0\030Form1.Timer1.ControlOut\4\0\021Form1.User1.Value\5\0\022Form1.User2.InputX' > "$work/wire/bag"
printf '<TITLE>Help</TITLE><P>Hello <B>you</B>&amp;<a href="b.htm" target=_blank><img src=a.gif></a><ul><li>x' > "$work/html/seed"

run() {
  local name=$1 exe=$bin/$1_fuzz
  shift
  if [[ ! -x $exe ]]; then
    echo "fuzz: $exe is missing (build with clang++ present)" >&2
    return 1
  fi
  echo "fuzz: $name for ${secs}s"
  if ! "$exe" -max_total_time="$secs" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/$name-" \
      "$@" "$work/$name" > "$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    echo "fuzz: $name found a fault; its input is in $findings" >&2
    return 1
  fi
  grep -E '^Done' "$work/$name.log" || true
}

status=0
for t in layout registry scenario formula convert delimited stream wire html; do run "$t" -max_len=16384 || status=1; done
if [[ -x $bin/kestra_fuzz_seeds ]]; then "$bin/kestra_fuzz_seeds" "$work/kestra" > /dev/null; fi
run kestra -max_len=12000 || status=1
exit $status
