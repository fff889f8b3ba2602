#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the layout .clang-format describes (CTest
# format_check); `tools/format/check.sh --fix` rewrites the files that differ.
set -euo pipefail
cd "$(dirname "$0")/../.."
FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [[ -z $FORMAT ]]; then
  echo "format: clang-format-14 not found (scripts/install-deps.sh installs it); skipped" >&2
  exit 77
fi
# Untracked files too (not the ignored build trees), so a new file is checked before it is added.
mapfile -t listed < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
files=()
for f in "${listed[@]}"; do [[ -f $f ]] && files+=("$f"); done  # a file deleted but not yet staged
if [[ ${1:-} == --fix ]]; then
  "$FORMAT" -i "${files[@]}"
  exit 0
fi
"$FORMAT" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
