#!/usr/bin/env bash
# Fails when the GUI's layering is broken in the sources. Which library a file belongs to is read
# from the CMake source lists (add_library, add_executable, target_sources), and a file may include
# headers of its own library and of the libraries below it only:
#   sapla_plugin_host < sapla_hub < sapla_editor, sapla_monitor, sapla_replay < sapla_app < sapla2
# so the hub includes no mode's header, a mode no other mode's, and nothing below the program the
# main window's.
set -euo pipefail
cd "$(dirname "$0")/../src_gui"

declare -A level=([sapla_plugin_host]=0 [sapla_hub]=1 [sapla_editor]=2 [sapla_monitor]=2
                  [sapla_replay]=2 [sapla_app]=3 [sapla2]=4)

# "path library" for every source and header that a GUI library lists, the path from src_gui/.
members=$(find . -name CMakeLists.txt | sort | while read -r list; do
    dir=$(dirname "${list#./}")
    awk -v dir="$dir" '
        /^(add_library|add_executable|target_sources)\(/ {
            on = 1; name = $0; sub(/^[a-z_]+\(/, "", name); sub(/[ )].*/, "", name)
        }
        on {
            for (i = 1; i <= NF; ++i) {
                field = $i; gsub(/[()]/, "", field)
                if (field ~ /\.(h|cpp)$/ && field !~ /\$/)
                    print (dir == "." ? field : dir "/" field), name
            }
            if ($0 ~ /\)/) on = 0
        }' "$list"
done)

library_of() { awk -v p="$1" '$1 == p { print $2; exit }' <<<"$members"; }

# The header a quoted include names, as the compiler finds it: beside the file, then in the
# include folders of the libraries (src_gui/, the editor's folder and the plug-in host's).
resolve() {
    local from=$1 header=$2 candidate
    for candidate in "$(dirname "$from")/$header" "$header" "editor/$header" "plugin_host/include/$header"; do
        candidate=$(realpath -m --relative-to=. "$candidate")
        [[ -e $candidate ]] && { echo "$candidate"; return 0; }
    done
    return 0
}

status=0
while read -r file lib; do
    [[ -n ${level[$lib]:-} ]] || continue
    while IFS= read -r header; do
        target=$(resolve "$file" "$header")
        [[ -n $target ]] || continue
        theirs=$(library_of "$target")
        [[ -n $theirs && $theirs != "$lib" && -n ${level[$theirs]:-} ]] || continue
        if ((level[$theirs] >= level[$lib])); then
            echo "layering: $file ($lib) includes $target of $theirs"
            status=1
        fi
    done < <(sed -nE 's/^\s*#\s*include\s+"([^"]+)".*/\1/p' "$file")
done <<<"$members"

exit $status
