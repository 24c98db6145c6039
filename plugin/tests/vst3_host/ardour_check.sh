#!/usr/bin/env bash
# Loads Fernhollow.vst3 in Ardour 7 from Debian, in a private HOME:
#  1. ardour-vst3-scanner indexes the bundle in its own process (name, vendor, category, I/O);
#  2. ardour7-lua (the headless Lua session tool, "None (Dummy)" backend) makes sessions with a
#     MIDI track whose instrument is Fernhollow on a chosen factory program, its outputs connected
#     to the master bus, and saves them; Ardour 7.3's Lua tool binds no way to make a MIDI region,
#     so ardour_session.py writes the notes into each saved session as Ardour saves a region;
#  3. ardour7-export renders each session offline (one export at a time: parallel exports can
#     hang inside Ardour, also without this plug-in), and each export is measured: not silent, no
#     NaN, infinite or denormal samples, its strongest spectral peak at a harmonic of the played
#     note, for two programs of each mode;
#  4. note 69 of a program is 440 Hz within a cent, on average over three seconds of a held note;
#  5. a program with a parameter changed right after it was chosen is saved, reopened and saved,
#     reopened and saved again, in both modes: the changed value stays in the session, and the
#     export keeps the level it had before the reopening (within 0.5 dB), away from the unchanged
#     program's (the largest sample difference is printed; an export of one session repeats
#     sample by sample as a rule, but Ardour's own timing has been seen to differ once in a few
#     runs).
# Exits 77 (skipped) when Ardour or a python3 with numpy is not installed.
set -euo pipefail
bundle=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ] || ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null; then
  echo "Ardour 7 (ardour) is not installed"; exit 77
fi
python=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c "import numpy" 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "no python3 with numpy: the exports cannot be measured"; exit 77; }
tool() { "$python" "$here/ardour_session.py" "$@"; }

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

# The Lua helpers every session step uses: the track's Fernhollow and a parameter's value.
cat >"$work/common.lua" <<'LUA'
function fernhollow(s)
  for r in s:get_routes():iter() do
    local i = 0
    while true do
      local p = r:nth_plugin(i)
      if p:isnil() then break end
      if p:display_name() == "Fernhollow" then return r, p:to_insert() end
      i = i + 1
    end
  end
  return nil, nil
end
function value(insert, index)
  local v, _ = ARDOUR.LuaAPI.get_plugin_insert_param(insert, index, true)
  return v
end
LUA

# make_session FOLDER PROGRAM [PARAMETER VALUE [PARAMETER2 VALUE2]]: a session named "fh" in
# FOLDER whose MIDI track plays Fernhollow on the factory program of that name, with one or two
# parameters changed (the first is printed).
make_session() {
  local folder=$1 program=$2 parameter=${3:--1} wanted=${4:-0} second=${5:--1} second_value=${6:-0}
  cat >"$work/make.lua" <<LUA
dofile("$work/common.lua")
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session("$folder", "fh", 48000)
assert(s, "no session")
local info = ARDOUR.LuaAPI.new_plugin_info("Fernhollow", ARDOUR.PluginType.VST3)
assert(not info:isnil(), "Ardour does not list Fernhollow")
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front()
local _, insert = fernhollow(s)
assert(insert, "the track has no Fernhollow")
local plugin = insert:plugin(0)
local preset = plugin:preset_by_label("$program")
assert(preset and preset.valid, "no factory program $program")
assert(plugin:load_preset(preset), "the program did not load")
if $parameter >= 0 then ARDOUR.LuaAPI.set_plugin_insert_param(insert, $parameter, $wanted) end
if $second >= 0 then ARDOUR.LuaAPI.set_plugin_insert_param(insert, $second, $second_value) end
-- Ardour connects a new track's outputs in the background; a session saved before that plays
-- into nothing. The outputs go to the master bus here, and the connection is checked.
local out = track:output()
out:disconnect_all(nil)
local master = s:master_out():input()
for c = 0, 1 do
  out:connect(out:nth(c), master:nth(c):name(), nil)
  assert(out:nth(c):connected_to(master:nth(c):name()), "the track's outputs are not connected to the master bus")
end
ARDOUR.LuaAPI.usleep(300000)
print(string.format("session: '%s' plays Fernhollow, program %s, value %.6f", track:name(), preset.label,
  $parameter >= 0 and value(insert, $parameter) or -1))
s:save_state("", false, false, false, false, false)
close_session()
quit()
LUA
  timeout 300 ardour7-lua "$work/make.lua" >"$folder.make.log" 2>&1 || true
  grep -q "plays Fernhollow" "$folder.make.log" || { cat "$folder.make.log"; echo "the Lua session step failed"; exit 1; }
  grep -q 'name="Fernhollow"' "$folder/fh.ardour" || { echo "the saved session lacks Fernhollow"; exit 1; }
}

# reopen FOLDER PARAMETER: opens the session, prints the parameter's value and saves it again.
reopen() {
  local folder=$1 parameter=$2
  cat >"$work/reopen.lua" <<LUA
dofile("$work/common.lua")
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$folder", "fh")
assert(s, "the session did not open")
local _, insert = fernhollow(s)
assert(insert, "the reopened track has no Fernhollow")
ARDOUR.LuaAPI.usleep(500000)
print(string.format("reopened: value %.6f", value(insert, $parameter)))
s:save_state("", false, false, false, false, false)
close_session()
quit()
LUA
  timeout 300 ardour7-lua "$work/reopen.lua" >"$folder.reopen.log" 2>&1 || true
  local got
  got=$(sed -n 's/^reopened: value \([0-9.]*\).*/\1/p' "$folder.reopen.log" | tail -1)
  [ -n "$got" ] || { cat "$folder.reopen.log"; echo "the session did not reopen"; exit 1; }
  echo "$got"
}

# export FOLDER OUT: the session range through the master bus into a float WAV file. An export
# that hangs is tried again (twice at most).
export_session() {
  local folder=$1 out=$2
  for attempt in 1 2 3; do
    rm -f "$out"
    if timeout 60 ardour7-export -b float -o "$out" "$folder" fh >"$folder.export.log" 2>&1 && [ -s "$out" ]; then
      return 0
    fi
    echo "export of $(basename "$folder") did not finish (attempt $attempt)"
  done
  cat "$folder.export.log"; echo "the export failed"; exit 1
}

# check_export WAV NOTE: not silent, no NaN, infinite or denormal samples, the strongest peak at a
# harmonic of the note (within 20 cents); prints the export's RMS.
check_export() {
  tool measure "$1" "$2" 0.1 >"$1.json"
  "$python" - "$1.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
assert m["frames"] > 0, "empty export"
assert m["nan"] == 0 and m["inf"] == 0, "NaN or infinite samples: %s" % m
assert m["denormal"] == 0, "denormal samples: %s" % m
assert m["peak"] > 0.01 and m["rms"] > 0.001, "silent export: %s" % m
assert abs(m["cents"]) <= 20, "strongest peak %.1f Hz is %.1f cents off harmonic %d" % (m["peak_hz"], m["cents"], m["harmonic"])
print("%.6f" % m["rms"])
PY
}

# Two programs of each mode play the note in tune.
note=57
for program in "Velvet Pad" "Parlour Keys" "GYRE - RUSTED SATELLITE" "GYRE - PARKED - TWIN FIELD"; do
  folder="$work/$(echo "$program" | tr -c 'A-Za-z0-9\n' '_')"
  make_session "$folder" "$program"
  tool notes "$folder" fh 3 "$note:0:2"
  export_session "$folder" "$folder.wav"
  rms=$(check_export "$folder.wav" "$note") || { cat "$folder.wav.json"; echo "$program: the export is not right"; exit 1; }
  echo "export: $program plays note $note in tune (RMS $rms)"
done

# Note 69 is 440 Hz: Parlour Keys (no detuned oscillator, a vibrato and a slow drift) with its
# ensemble (parameter 17) and reverb (20) off, whose modulated delays move the phase of a held note
# for seconds, held for 4 s; its mean frequency from 1 s to 4 s within a cent of 440 Hz.
folder="$work/pitch_Parlour_Keys"
make_session "$folder" "Parlour Keys" 17 0 20 0
tool notes "$folder" fh 5 "69:0:8"
export_session "$folder" "$folder.wav"
tool pitch "$folder.wav" 440 1.0 4.0 >"$folder.wav.json"
"$python" - "$folder.wav.json" <<'PY' || { cat "$folder.wav.json"; echo "Parlour Keys: note 69 is not 440 Hz"; exit 1; }
import json, sys
m = json.load(open(sys.argv[1]))
assert m["rms"] > 0.001, "silent export: %s" % m
assert abs(m["cents"]) <= 1.0, "note 69 at %.3f Hz, %.2f cents from 440 Hz" % (m["hz"], m["cents"])
print("pitch: Parlour Keys plays note 69 at %.3f Hz (%+.2f cents)" % (m["hz"], m["cents"]))
PY

# A changed parameter survives saving, reopening and saving again, in both modes.
for spec in "Parlour Keys:9:0.2" "GYRE - RUSTED SATELLITE:29:0.25"; do
  program=${spec%%:*}; rest=${spec#*:}; parameter=${rest%%:*}; wanted=${rest#*:}
  folder="$work/edit_$(echo "$program" | tr -c 'A-Za-z0-9\n' '_')"
  factory="$work/$(echo "$program" | tr -c 'A-Za-z0-9\n' '_').wav"
  make_session "$folder" "$program" "$parameter" "$wanted"
  tool notes "$folder" fh 3 "$note:0:2"
  export_session "$folder" "$folder.first.wav"
  for round in 1 2; do
    got=$(reopen "$folder" "$parameter")
    "$python" -c "import sys; sys.exit(0 if abs(float('$got') - $wanted) < 1e-4 else 1)" \
      || { echo "$program: reopened with value $got, not $wanted (round $round)"; exit 1; }
  done
  export_session "$folder" "$folder.again.wav"
  check_export "$folder.again.wav" "$note" >/dev/null || { cat "$folder.again.wav.json"; echo "$program: the reopened export is not right"; exit 1; }
  tool compare "$folder.first.wav" "$folder.again.wav" "$factory" || { echo "$program: the change did not survive"; exit 1; }
  echo "reopened twice: $program keeps parameter $parameter at $wanted and its changed sound"
done
