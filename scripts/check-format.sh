#!/bin/sh
# Fails, naming the files, when a C++ file of the repository is not as clang-format (.clang-format) writes it.
set -eu
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
