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
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --fix ]]; then
  "$FORMAT" -i "${files[@]}"
  exit 0
fi
"$FORMAT" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
