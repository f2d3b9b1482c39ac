#!/usr/bin/env bash
# Times tools/explain_report on large inputs, each given as a file:
#
#   bench/explain_report.sh [COMMAND]
#
# - "100 MB of text": a report of sum_to_n in the middle of 100 MB of the
#   program's own lines, as a long paste or a log holds it;
# - "10,000 backtrace lines": that report with 10,000 return addresses,
#   more than any build writes (the tool refuses it);
# - "2,500 reports": the report 2,500 times, each explained.
# COMMAND (tools/explain_report by default) is any build of the tool, an
# older one for a comparison. It runs from the checkout on build/'s
# sum_to_n (tools/build builds it), one run each, pinned with taskset to
# two cores where taskset is there; a run stopped after LIMIT seconds
# (300 by default) is shown as such. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
command=${1:-tools/explain_report}
program=build/programs/sum_to_n
[ -x "$program" ] || { echo "bench/explain_report.sh: no $program (tools/build builds it)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

report=$(echo abc | "$program" || true)
header=$(printf '%s\n' "$report" | sed -n 1p)
first=$(printf '%s\n' "$report" | sed -n 2p)
entry=$(printf '%s\n' "$report" | sed -n 3p)

filler=$work/filler
printf 'La somme des entiers compris entre 1 et 10 est : 55\n%.0s' {1..1000} >"$filler"
{
  for _ in $(seq 1 1000); do cat "$filler"; done
  printf '%s\n' "$report"
  for _ in $(seq 1 1000); do cat "$filler"; done
} >"$work/text"
{
  printf '%s\n%s\n' "$header" "$first"
  for _ in $(seq 1 9999); do printf '%s\n' "$entry"; done
  printf '%s\n\n' "$entry"
} >"$work/backtrace"
for _ in $(seq 1 2500); do printf '%s\n' "$report"; done >"$work/reports"

pin=()
! command -v taskset >/dev/null || pin=(taskset -c 0,1)
echo "$command on $(nproc) cores (load $(cut -d' ' -f1-3 /proc/loadavg)):"
for input in text backtrace reports; do
  case $input in
    text) what="100 MB of text ($(( $(stat -c %s "$work/text") / 1000000 )) MB) with a report" ;;
    backtrace) what="10,000 backtrace lines" ;;
    reports) what="2,500 reports" ;;
  esac
  start=$EPOCHREALTIME
  status=0
  timeout "${LIMIT:-300}" "${pin[@]}" "$command" "$program" "$work/$input" \
    >/dev/null 2>"$work/err" || status=$?
  [ $status != 124 ] || echo "stopped after ${LIMIT:-300} s" >"$work/err"
  end=$EPOCHREALTIME
  printf '  %-40s %7.2f s, status %d%s\n' "$what" "$(awk "BEGIN { print $end - $start }")" "$status" \
    "$(head -c 120 "$work/err" | head -n1 | sed 's/^/: /')"
done
