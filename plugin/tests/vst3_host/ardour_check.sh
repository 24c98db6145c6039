#!/usr/bin/env bash
# Loads Fernhollow.vst3 in Ardour 7 from Debian, in a private HOME:
#  1. ardour-vst3-scanner indexes the bundle in its own process (name, vendor, category, I/O);
#  2. ardour7-lua (the headless Lua session tool, "None (Dummy)" backend) makes a session with a
#     MIDI track whose instrument is Fernhollow, and saves it.
# Ardour 7.3's Lua session tool offers no way to make a MIDI region from nothing (no MIDI source
# or region constructor is bound), so no note is placed and the session is not exported.
# Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail
bundle=$(cd "$1" && pwd)
work=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null; then echo "Ardour 7 (ardour) is not installed"; exit 77; fi
rm -rf "$work"; mkdir -p "$work/home/.vst3"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
       XDG_CACHE_HOME="$work/home/cache" XDG_STATE_HOME="$work/home/state"
# Ardour looks for VST3 bundles in ~/.vst3 (the private HOME here) and finds them through the
# scanner's cache, keyed by that path.
ln -s "$bundle" "$HOME/.vst3/Fernhollow.vst3"

LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -v "$HOME/.vst3/Fernhollow.vst3" >"$work/scan.log" 2>&1 \
  || { cat "$work/scan.log"; echo "the scanner failed"; exit 1; }
for want in 'name="Fernhollow"' 'vendor="Fernhollow"' 'category="Instrument|Synth"' 'version="1.2.1"' \
            'n_inputs="0"' 'n_outputs="2"' 'n_aux_inputs="2"' 'n_midi_inputs="1"' \
            'kAudio dir: kInput type: kAux'; do
  grep -qF "$want" "$work/scan.log" || { cat "$work/scan.log"; echo "scanner report lacks $want"; exit 1; }
done
echo "scanner: Fernhollow by Fernhollow, Instrument|Synth, side-chain 2 (aux), output 2, MIDI in"

cat >"$work/session.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session("$work/session", "fernhollow", 48000)
assert(s, "no session")
local info = ARDOUR.LuaAPI.new_plugin_info("Fernhollow", ARDOUR.PluginType.VST3)
assert(not info:isnil(), "Ardour does not list Fernhollow")
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()
local found = false
local i = 0
while true do
  local p = track:nth_plugin(i)
  if p:isnil() then break end
  if p:display_name() == "Fernhollow" then found = true end
  i = i + 1
end
assert(found, "the track has no Fernhollow")
print("session: MIDI track '" .. track:name() .. "' plays Fernhollow")
s:save_state("", false, false, false, false, false)
close_session()
quit()
LUA
timeout 300 ardour7-lua "$work/session.lua" >"$work/lua.log" 2>&1 || true
cat "$work/lua.log"
grep -q "plays Fernhollow" "$work/lua.log" || { echo "the Lua session step failed"; exit 1; }
grep -q 'name="Fernhollow"' "$work/session/fernhollow.ardour" || { echo "the saved session lacks Fernhollow"; exit 1; }
echo "saved session holds Fernhollow; no MIDI region or export (not reachable from Ardour 7.3's Lua session tool)"
