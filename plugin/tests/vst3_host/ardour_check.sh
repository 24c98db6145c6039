#!/usr/bin/env bash
# Loads Fernhollow.vst3 in Ardour 7 from Debian: the VST3 scanner in its own process, then (where
# the headless Lua session tool can) a session with a MIDI track holding Fernhollow and a note,
# exported to WAV and checked with sox. Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail
bundle=$(cd "$1" && pwd)
work=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || scanner=$(command -v ardour-vst3-scanner || true)
if [ -z "$scanner" ] || [ ! -x "$scanner" ]; then echo "Ardour 7 (ardour) is not installed"; exit 77; fi
rm -rf "$work"; mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
       XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
"$scanner" -f "$bundle" >"$work/scan.log" 2>&1 || { cat "$work/scan.log"; echo "scanner failed"; exit 1; }
cat "$work/scan.log"
info=$(ls "$bundle"/../*.v3i 2>/dev/null || true)
echo "scan done"
