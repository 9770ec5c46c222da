#!/usr/bin/env bash
# Fails when the GUI's sources name a compiled-in resource (":/resources/...") that no resource
# list of the build carries: a missing icon shows as a blank button, not as a build error.
# Given a build folder, it also fails when two resource lists of the program compile in the same
# path: which of the two a lookup finds is not defined.
#   scripts/check_resources.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
listed=$(cat src_gui/CMakeLists.txt src_gui/*/CMakeLists.txt nodeeditor/CMakeLists.txt)
while IFS= read -r path; do
    name=${path#:/resources/}
    # Paths built at run time ("%1") and folders are checked where they are used.
    [[ $name == *%* || $name == */ || -z $name ]] && continue
    if ! grep -qF "$name" <<<"$listed"; then
        echo "resources: $path is used but not listed in any resource list"
        status=1
    fi
done < <(grep -rhoE ':/resources/[^"<> ]+' src_gui nodeeditor | sort -u)

if [[ -n ${1:-} ]]; then
    # The lists as the build generated them (those its build file still names, not the tests'):
    # prefix, path and source file of every entry.
    entries=$(find "$1" -path "$1/tests" -prune -o -path '*/.rcc/*.qrc' -print | while read -r qrc; do
        grep -qF "${qrc#"$1"/}" "$1/build.ninja" || continue
        prefix=$(grep -o 'prefix="[^"]*"' "$qrc" | head -n 1 | cut -d'"' -f2)
        sed -nE "s|.*<file alias=\"([^\"]+)\">([^<]+)</file>.*|${prefix%/}/\1 \2|p" "$qrc"
    done | sort)
    while IFS= read -r path; do
        echo "resources: $path is compiled in more than once:" \
            $(awk -v p="$path" '$1 == p { print $2 }' <<<"$entries")
        status=1
    done < <(awk '{ print $1 }' <<<"$entries" | uniq -d)
fi
exit $status
