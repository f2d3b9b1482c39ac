#!/usr/bin/env bash
# The README's two commands, tools/build and tools/test, on a machine that
# lacks some of what they need. A private mount namespace hides installed
# tools and headers (/dev/null mounted over each) without touching the
# machine, in a copy of the checkout. Run by a user without sudo, the command
# names the packages and stops; by a user whose sudo fails, it says so; by
# root, it installs them with apt-get (a stand-in on the path that records
# its arguments and, for each package installed, takes its hiding mount
# away) and then builds and runs; run again, it installs nothing more.
# build-cross: tools/build where the host's g++ refuses -m32, as on an ARM
# machine, takes the cross route and asks for the cross compiler.
#   quick_start_test.sh SOURCE_DIR build|test|build-cross
set -euo pipefail
source_dir=$1
command=$2

if [ "${3:-}" != inside ]; then
  [ "$(id -u)" = 0 ] || { echo "skipped: hiding files in a mount namespace needs root"; exit 77; }
  # The root of a user namespace maps no other user, whom the test runs as.
  [ "$(awk '{print $1, $2, $3}' /proc/self/uid_map)" = "0 0 4294967295" ] ||
    { echo "skipped: this root is a user namespace's, which has no other users"; exit 77; }
  unshare --mount --propagation private true 2>/dev/null ||
    { echo "skipped: unshare --mount is not allowed here"; exit 77; }
  exec unshare --mount --propagation private bash "$0" "$source_dir" "$command" inside
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# --- The stand-ins: apt-get, and a sudo that fails ---------------------------
mkdir -p "$work/bin" "$work/sudo-bin"
export QS_LOG=$work/apt.log QS_HIDDEN=$work/hidden
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$QS_LOG"
[[ " $* " == *" install "* ]] || exit 0
for package in "$@"; do
  while read -r hidden path; do
    [ "$hidden" != "$package" ] || umount "$path" 2>/dev/null || true
  done <"$QS_HIDDEN"
done
EOF
cat >"$work/sudo-bin/sudo" <<'EOF'
#!/usr/bin/env bash
echo "sudo $*" >>"$QS_LOG"
echo "sudo: a password is required" >&2
exit 1
EOF
# A machine of many cores, where the page's estimate of its first build in
# whole minutes could round down to none.
printf '#!/bin/sh\necho 64\n' >"$work/bin/nproc"
chmod 755 "$work/bin/apt-get" "$work/sudo-bin/sudo" "$work/bin/nproc"
export PATH=$work/bin:$PATH CMAKE_BUILD_PARALLEL_LEVEL=4
unset SUDO_USER  # root builds as root here, even in a suite run through sudo

# hide PACKAGE FILE: FILE (a command on the path, or a path) looks absent
# until the stand-in installs PACKAGE.
: >"$QS_HIDDEN"
hidden=()
hide() {
  local path
  path=$(command -v "$2" || echo "$2")
  [ -e "$path" ] || return 0
  path=$(readlink -f "$path")
  mount --bind /dev/null "$path"
  echo "$1 $path" >>"$QS_HIDDEN"
  hidden+=("$1")
}
# The machine's own sudo, if any, is hidden for good.
! type -P sudo >/dev/null || mount --bind /dev/null "$(readlink -f "$(command -v sudo)")"

# The packages that the command's last apt-get install named.
installed() { grep -h ' install ' "$QS_LOG" 2>/dev/null | tail -n1 | sed 's/.*--no-install-recommends //'; }
includes() {  # includes "LIST" WORD...: every WORD is in the LIST
  local word
  for word in "${@:2}"; do [[ " $1 " == *" $word "* ]] || return 1; done
}
once() {  # once "LIST": no word is in the LIST twice
  [ -z "$(tr ' ' '\n' <<<"$1" | grep . | sort | uniq -d)" ]
}

# A fresh copy of the checkout, without builds, owned by nobody.
copy=$work/checkout
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' \
  --exclude=./web/node_modules -cf - . | tar -C "$copy" -xf -
chown -R 65534:65534 "$work"

case $command in
  build)
    hide cmake cmake
    hide ninja-build ninja
    hide g++ g++
    hide libgtest-dev /usr/include/gtest/gtest.h  # not needed: never asked for
    expected=()
    for package in "${hidden[@]}"; do [ "$package" = libgtest-dev ] || expected+=("$package"); done
    run=(bash -c 'tools/build && build/programs/sum_to_n')
    input="10\n"
    ran="La somme des entiers compris entre 1 et 10 est : 55"
    ;;
  build-cross)
    # The host's compilers, each refusing -m32 as one for another processor
    # would.
    for compiler in cc gcc g++ c++; do
      real=$(command -v $compiler) || continue
      # shellcheck disable=SC2016 # the wrapper's own $a and $@
      printf '#!/bin/sh\nfor a; do [ "$a" = -m32 ] && exit 1; done\nexec %s "$@"\n' "$real" >"$work/bin/$compiler"
      chmod 755 "$work/bin/$compiler"
    done
    hide g++-i686-linux-gnu i686-linux-gnu-g++
    hide binutils-i686-linux-gnu i686-linux-gnu-objcopy
    [ ${#hidden[@]} = 2 ] || { echo "skipped: the cross compiler and binutils, which this test hides, are not installed"; exit 77; }
    expected=("${hidden[@]}")
    run=(bash -c 'tools/build && build/programs/sum_to_n')
    input="10\n"
    ran="La somme des entiers compris entre 1 et 10 est : 55"
    ;;
  test)
    hide libgtest-dev /usr/include/gtest/gtest.h
    hide strace strace
    hide qemu-user qemu-i386
    hide nodejs node
    hide chromium chromium  # for the page's test, which runs here
    # Needed by the programs' build (objcopy) and by the tests (addr2line):
    # named once.
    hide binutils objcopy
    hide binutils addr2line
    expected=("${hidden[@]}")
    # The page's own build is not this test's: a stand-in records its call.
    printf '#!/bin/sh\necho "web/build ran" >>"%s"\n' "$QS_LOG" >"$copy/web/build"
    run=(tools/test -R '^Readme\.ExampleSessionsRunAsShown$')
    input=""
    ran="100% tests passed"
    ;;
esac
[ ${#expected[@]} -gt 0 ] || { echo "skipped: none of the tools to hide is installed"; exit 77; }
echo "hidden: ${hidden[*]}"

# run_as WHO PATH_PREFIX [NAME=VALUE...]: runs the command in the copy, with
# these variables set too, its output in $out; CI is only what a case sets,
# whatever this run's is.
run_as() {
  local who=$1 path=$2
  local as=()
  [ "$who" = root ] || as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  : >"$QS_LOG" && chmod 666 "$QS_LOG"
  set +e
  out=$(cd "$copy" && printf '%b' "$input" |
    "${as[@]}" env -u CI HOME="$work" PATH="$path$PATH" "${@:3}" "${run[@]}" 2>&1)
  status=$?
  set -e
  printf '%s\n' "--- $who: status $status" "$out" | tail -n 30
}

# A user without sudo: the packages are named, nothing is built.
run_as nobody ""
[ "$status" != 0 ] || fail "a user without sudo: status 0"
includes "$(grep -o 'needs these packages: [^.]*' <<<"$out")" "${expected[@]}" ||
  fail "a user without sudo: not every one of ${expected[*]} is named"
[[ $out != *libgtest-dev* ]] || [ "$command" != build ] ||
  fail "tools/build asks for GoogleTest"
once "$(grep -o 'needs these packages: [^.]*' <<<"$out")" ||
  fail "a user without sudo: a package is named twice"
[ ! -e "$copy/build" ] || fail "a user without sudo: something was built"
[ ! -s "$QS_LOG" ] || fail "a user without sudo: $(cat "$QS_LOG")"

# On Ubuntu, whose chromium-browser is a snap, Chromium is not asked for.
if [ "$command" = test ]; then
  os_release=$(readlink -f /etc/os-release)
  echo ID=ubuntu >"$work/os-release"
  mount --bind "$work/os-release" "$os_release"
  run_as nobody ""
  umount "$os_release"
  [[ $(grep -o 'needs these packages: [^.]*' <<<"$out") != *chromium* ]] ||
    fail "Ubuntu: chromium is asked for"
fi

# A user whose sudo fails: it was asked for apt-get, and the packages named.
run_as nobody "$work/sudo-bin:"
[ "$status" != 0 ] || fail "a user whose sudo fails: status 0"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get ' "$QS_LOG" ||
  fail "sudo was not asked for apt-get: $(cat "$QS_LOG")"
includes "$(grep -o 'could not install these packages: [^.]*' <<<"$out")" "${expected[@]}" ||
  fail "a user whose sudo fails: not every one of ${expected[*]} is named"
[ ! -e "$copy/build" ] || fail "a user whose sudo fails: something was built"

# Root: what was hidden is installed, said first, then the command runs.
run_as root ""
[ "$status" = 0 ] || fail "root: status $status"
first=$(installed)
includes "$first" "${expected[@]}" || fail "root installed '$first', not every one of ${expected[*]}"
once "$first" || fail "root: a package was installed twice over: $first"
# apt-get's lists are brought up to date before the install.
[ "$(awk '/ install /{print updated ? "after" : "before"; exit} / update$/{updated=1}' "$QS_LOG")" = after ] ||
  fail "root: apt-get install ran without an update first: $(cat "$QS_LOG")"
[[ " $first " != *" libgtest-dev "* ]] || [ "$command" != build ] ||
  fail "tools/build installed GoogleTest"
grep -q "installs with apt-get: .*${expected[0]}" <<<"$out" || fail "root: the install was not said"
[[ $out == *"$ran"* ]] || fail "root: the command did not run to '$ran'"
if [ "$command" = build-cross ]; then
  grep -qx 'CMAKE_TOOLCHAIN_FILE:FILEPATH=.*/cmake/i686-linux-gnu.cmake' "$copy/build/CMakeCache.txt" ||
    fail "root: build/ was not configured with the cross toolchain file"
fi
if [ "$command" = test ]; then
  said=$(grep -n 'builds the page in web/ first. Its first build takes about' <<<"$out" | cut -d: -f1)
  at=$(grep -n 'installs with apt-get' <<<"$out" | cut -d: -f1)
  if [ -z "$said" ] || [ -z "$at" ] || [ "$said" -gt "$at" ]; then
    fail "the page's first build was not announced first"
  fi
  grep -qx 'web/build ran' "$QS_LOG" || fail "web/build did not run"
  [[ $out != *"takes about 0 min"* ]] || fail "the page's first build takes about 0 min"
fi

# Root again, with nothing hidden any more: only what the machine itself
# lacks is asked for again (usually nothing, and then apt-get is not run).
run_as root ""
[ "$status" = 0 ] || fail "root again: status $status"
again=()
for package in $first; do includes "${hidden[*]}" "$package" || again+=("$package"); done
if [ ${#again[@]} = 0 ]; then
  ! grep -q . <(grep -v '^web/build ran$' "$QS_LOG") || fail "root again ran $(cat "$QS_LOG")"
else
  [ "$(installed)" = "${again[*]}" ] || fail "root again installed '$(installed)', not '${again[*]}'"
fi
[[ $out == *"$ran"* ]] || fail "root again: the command did not run to '$ran'"

# build/ is one configuration: tools/build, alone, lists no test; after
# tools/test it builds the tests too, so that every test listed is built.
tests_listed() { ctest --test-dir "$copy/build" -N | sed -n 's/^Total Tests: //p'; }
case $command in
  build)
    [ "$(tests_listed)" = 0 ] || fail "tools/build alone: ctest lists $(tests_listed) tests"
    ;;
  test)
    touch "$copy/tests/harness_test.cpp"
    (cd "$copy" && tools/build >/dev/null 2>&1) || fail "tools/build after tools/test failed"
    [ "$(tests_listed)" -gt 0 ] || fail "tools/build after tools/test: ctest lists no test"
    [ "$(ninja -C "$copy/build" -n | tail -n1)" = "ninja: no work to do." ] ||
      fail "tools/build after tools/test left targets unbuilt"
    ;;
esac

case $command in
  build)
    # Through sudo, the build is the user's who ran sudo.
    rm -rf "$copy/build"
    run_as root "" SUDO_USER="$(id -nu 65534)"
    [ "$status" = 0 ] || fail "through sudo: status $status"
    [ "$(stat -c %u "$copy/build/programs/sum_to_n" 2>/dev/null)" = 65534 ] ||
      fail "through sudo: the programs were not built as the user who ran sudo"
    ;;
  test)
    # A page that cannot be built: said so and its test skipped, but in CI
    # (CI=true) the run fails.
    printf '#!/bin/sh\necho "web/build ran" >>"%s"\nexit 1\n' "$QS_LOG" >"$copy/web/build"
    run_as root "" CI=true
    [ "$status" != 0 ] || fail "in CI a failed web/build: status 0"
    [[ $out != *"$ran"* ]] || fail "in CI a failed web/build: the tests ran"
    run_as root ""
    [ "$status" = 0 ] || fail "outside CI a failed web/build: status $status"
    [[ $out == *"web/build failed"* ]] || fail "outside CI a failed web/build was not said"
    ;;
esac

[ "$failures" = 0 ] || exit 1
echo "passed"
