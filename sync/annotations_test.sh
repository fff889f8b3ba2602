#!/usr/bin/env bash
# annotations_test.sh CLANGXX ROOT: annotations_test.cpp compiles clean under -Wthread-safety, and
# each of its wrong accesses (WRONG_1..5) fails with a thread-safety error.
set -uo pipefail
cxx=$1 root=$2
flags=(-std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I "$root" "$root/sync/annotations_test.cpp")
if ! out=$("$cxx" "${flags[@]}" 2>&1); then
  echo "annotations_test: the correct uses do not compile:"; echo "$out"; exit 1
fi
status=0
for n in 1 2 3 4 5; do
  if out=$("$cxx" -DWRONG_$n "${flags[@]}" 2>&1); then
    echo "annotations_test: WRONG_$n compiled: the analysis missed it"; status=1
  elif ! grep -q -- '-Wthread-safety' <<<"$out"; then
    echo "annotations_test: WRONG_$n failed, but not on a thread-safety error:"; echo "$out"; status=1
  fi
done
[[ $status == 0 ]] && echo "annotations_test: clean code passes, 5 wrong accesses fail"
exit $status
