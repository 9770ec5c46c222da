#!/usr/bin/env bash
# Fails when the GUI's sources name a compiled-in resource (":/resources/...") that no resource
# list of the build carries: a missing icon shows as a blank button, not as a build error.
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
exit $status
