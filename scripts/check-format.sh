#!/usr/bin/env bash
# Fails when a source of the project's own differs from what .clang-format asks,
# with the clang-format that setup.sh installs (Debian 12's clang-format-14).
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
git ls-files -z -- '*.cpp' '*.h' | xargs -0 "$format" --dry-run -Werror
echo "sources formatted as .clang-format asks"
