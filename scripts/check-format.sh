#!/usr/bin/env bash
# Checks that the C++ sources (*.h and *.cpp under Source, tests, benchmarks, tools
# and fuzz) are formatted as .clang-format says. Changes nothing: lists the files
# that are not formatted, shows how to fix them, and exits non-zero if there are any.
# In a git checkout the tracked files are checked; elsewhere, every such file.
#
# clang-format comes from Debian 12's clang-format package (scripts/install-deps.sh
# installs it); CLANG_FORMAT may name another binary.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step="starting"
trap 'echo "check-format: FAILED during: $step" >&2' ERR

clang_format="${CLANG_FORMAT:-clang-format}"
folders=(Source tests benchmarks tools fuzz)

step="finding clang-format"
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "check-format: $clang_format not found; install it with scripts/install-deps.sh" \
         "(or: sudo apt-get install clang-format)" >&2
    false
fi

step="finding .clang-format"
[ -f "$root/.clang-format" ] || { echo "check-format: $root/.clang-format not found" >&2; false; }

cd "$root"

step="listing the source files"
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    patterns=()
    for folder in "${folders[@]}"; do
        patterns+=("$folder/*.h" "$folder/*.cpp")
    done
    while IFS= read -r -d '' f; do
        [ -f "$f" ] && files+=("$f")   # skips tracked files deleted in the work tree
    done < <(git ls-files -z -- "${patterns[@]}")
else
    existing=()
    for folder in "${folders[@]}"; do
        [ -d "$folder" ] && existing+=("$folder")
    done
    if [ ${#existing[@]} -gt 0 ]; then
        while IFS= read -r -d '' f; do
            files+=("$f")
        done < <(find "${existing[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
    fi
fi

if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no *.h or *.cpp files found under ${folders[*]}"
    exit 0
fi

step="running $clang_format on ${#files[@]} files"
# One run over all files; --ferror-limit=1 keeps it to one report per file.
status=0
report="$("$clang_format" --dry-run -Werror --ferror-limit=1 --style=file "${files[@]}" 2>&1)" || status=$?

unformatted=()
while IFS= read -r f; do
    [ -n "$f" ] && unformatted+=("$f")
done < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted \[-Wclang-format-violations\]$/\1/p' <<<"$report" | sort -u)

# 1 with unformatted files named is the expected failure; anything else (a bad
# configuration, an unreadable file, a crash) is clang-format's own.
if [ "$status" -ne 0 ] && { [ "$status" -ne 1 ] || [ ${#unformatted[@]} -eq 0 ]; }; then
    step="running $clang_format (exit status $status)"
    echo "check-format: $clang_format failed ($("$clang_format" --version 2>/dev/null || true)):" >&2
    echo "$report" >&2
    false
fi

if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format: ${#unformatted[@]} of ${#files[@]} files are not formatted:"
    printf '  %s\n' "${unformatted[@]}"
    echo "Fix them with (from $root):"
    echo "  $clang_format -i --style=file$(printf ' %q' "${unformatted[@]}")"
    exit 1
fi

echo "check-format: all ${#files[@]} files are formatted"
