#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DSAPLA_WITH_TESTS=OFF -DSAPLA_WITH_BENCH=OFF
exec build/bin/sapla2 "$@"
