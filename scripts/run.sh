#!/usr/bin/env bash
# Builds the station and runs it on the demo home.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
build/bin/stationctl --help
