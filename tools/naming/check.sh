#!/usr/bin/env bash
# Fails when a C++ name of the tree breaks the naming style .clang-tidy states (CTest naming_check):
# clang-tidy-14 with only readability-identifier-naming, over every tracked and untracked .cpp and .h.
#   tools/naming/check.sh [BUILD_DIR]   BUILD_DIR holds compile_commands.json (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build}
TIDY=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy || true)}
if [[ -z $TIDY ]]; then
  echo "naming: clang-tidy-14 not found (scripts/install-deps.sh installs it); skipped" >&2
  exit 77
fi
if [[ ! -f $BUILD/compile_commands.json ]]; then
  echo "naming: $BUILD/compile_commands.json not found (configure the build first); skipped" >&2
  exit 77
fi
mapfile -t listed < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
files=()
for f in "${listed[@]}"; do [[ -f $f ]] && files+=("$f"); done  # a file deleted but not yet staged
# Each file is checked as a main file, a header too (clang-tidy borrows the flags of a neighbouring
# source), so every name is reported once. A file clang cannot fully parse (it refuses a few
# constructs GCC builds) is still checked in what it parses; only naming findings fail the test.
start=$SECONDS
out=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "${JOBS:-$(nproc)}" "$TIDY" -p "$BUILD" --quiet --checks='-*,readability-identifier-naming' 2>/dev/null |
  grep -A2 '\[readability-identifier-naming' || true)
if [[ -n $out ]]; then
  printf '%s\n' "$out"
  echo "naming: $(grep -c '\[readability-identifier-naming' <<<"$out") names break the style .clang-tidy states" >&2
  exit 1
fi
echo "naming: ${#files[@]} files as .clang-tidy names them ($((SECONDS - start)) s)"
