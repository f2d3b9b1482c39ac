# awk -f .ci/skips.awk CTEST_OUTPUT... LAST_TEST_LOG...: each test that
# ctest's output shows skipped, with the reason that its output gives: a
# GoogleTest skip's message, or else the output's first line. The files
# named *LastTest*.log are ctest's logs of each test's output; the others
# are what ctest printed.
FILENAME !~ /LastTest/ {
  if ($0 ~ /Test +#[0-9]+: .*\*\*\*Skipped/) skipped[$4] = 1
  next
}
/^[0-9]+\/[0-9]+ Testing: / { test = $3; reason = ""; state = 0; next }
/^Output:$/ { state = 1; next }
state == 1 { state = 2; next }  # the dashes under "Output:"
state == 2 && /^<end of output>$/ {
  if (test in skipped && !(test in said)) { print "  " test ": " reason; said[test] = 1 }
  state = 0
  next
}
state == 2 && after_skipped { reason = $0; after_skipped = 0; next }
state == 2 && /: Skipped$/ { after_skipped = 1; next }
state == 2 && reason == "" && !/^Running main\(\)/ { reason = $0 }
