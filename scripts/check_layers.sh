#!/usr/bin/env bash
# Fails when the GUI's layering is broken in the sources: a mode (editor, monitor, replay)
# includes another mode's header, or anything below the program includes the main window's.
set -euo pipefail
cd "$(dirname "$0")/../src_gui"

modes=(editor monitor replay)
status=0

headers_of() { find "$1" -name '*.h' -printf '%f\n' 2>/dev/null | sort -u; }

includes_of() { # the quoted includes of the sources below a folder: "file: header-basename"
    grep -rHoE '^\s*#\s*include\s+"[^"]+"' --include='*.h' --include='*.cpp' "$@" 2>/dev/null \
        | sed -E 's/:\s*#\s*include\s+"([^"]+)"/: \1/' \
        | awk -F': ' '{ n = split($2, p, "/"); print $1 ": " p[n] }'
}

for mode in "${modes[@]}"; do
    [[ -d $mode ]] || continue
    for other in "${modes[@]}"; do
        [[ $other != "$mode" && -d $other ]] || continue
        mapfile -t theirs < <(headers_of "$other")
        ((${#theirs[@]})) || continue
        while IFS= read -r line; do
            header=${line##*: }
            # A header of the same name in the hub or in the mode itself is not theirs.
            [[ -e $mode/$header || -n $(find "$mode" . -maxdepth 2 -name "$header" -not -path "./$other/*" -print -quit) ]] && continue
            if printf '%s\n' "${theirs[@]}" | grep -qx "$header"; then
                echo "layering: ${line%%: *} ($mode) includes $header of the $other mode"
                status=1
            fi
        done < <(includes_of "$mode")
    done
done

# Only the program itself (main.cpp and the sources of the sapla_app library) may include the
# main window's header.
program=$(awk '/add_library\(sapla_app/ { on = 1 } on { print } on && /\)/ { exit }' CMakeLists.txt \
    | tr ' ()' '\n\n\n' | grep -E '\.(h|cpp)$' || true)
program+=$'\n'main.cpp
while IFS= read -r line; do
    file=${line%%: *}
    printf '%s\n' "$program" | grep -qx "${file#./}" && continue
    echo "layering: $file includes the main window, but only the program may"
    status=1
done < <(includes_of . | grep -E ': mainwindow[^/]*\.h$' || true)

exit $status
