#!/usr/bin/env bash
# Builds the optimised tree and runs the example host on one text: it loads
# libZolvaneTools.so through the host runtime, creates the component by contract ID and
# prints the fingerprint of the text.
# Usage: scripts/example.sh [TEXT]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/host/example/zolvane-example "${1:-hello}"
