#!/usr/bin/env bash
# Builds what the zolvane program needs (the component library, the host library and
# zolvane itself: no tests, benchmarks or script shell), then runs it. With no argument
# it fingerprints "hello"; otherwise the arguments are zolvane's own, or texts to
# fingerprint when the first is no command:
#   scripts/example.sh                       # zolvane fingerprint hello
#   scripts/example.sh ""                    # the fingerprint of the empty text
#   scripts/example.sh encrypt --key-file k  # any zolvane command line
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Configure says which key-suffix file it used (and when it made a new one); the rest is quiet.
cmake --preset user | { grep "Key suffix" || true; }
cmake --build --preset user >/dev/null
program=build/user/host/cli/zolvane
case "${1-}" in
  fingerprint|encrypt|decrypt|rekey|--help|--version) exec "$program" "$@" ;;
esac
[ $# -eq 0 ] && set -- hello
exec "$program" fingerprint "$@"
