#pragma once
// The audio tracks as the engine plays them: per track its automation (volume, pan, effect
// parameters), the input it monitors, its fader, pan and mixer flags, the clips of its lane and
// a time stretcher for playback at another speed; the solo group mask; and the ranges in which
// each tablature track's notes are silenced. Built on the desktop side and installed whole by an
// engine command; the render reads it and writes only the parameter caches (relaxed atomics) and
// the stretchers, which the rendering thread alone uses.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/dsp/wsola.hpp"
#include "ortle/audio/graph/audio_lanes.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/song_player.hpp"

namespace ortle::audio {

// The automation of one effect parameter of a track's chain, with the value played when the lane
// leaves automation and the value last sent (NaN: none).
struct ParamLane {
    std::string name;
    std::vector<RampPoint> points;  // values in the parameter's unit
    bool has_default = false;
    float default_value = 0.0f;
    std::uint64_t effect = 0;  // position in the chain
    LaneValue cache;
    ParamIndex param_index = kNoParam;  // the name's index in the effect's table
};

struct AudioTrackEntry {
    std::vector<RampPoint> volume_points;  // dB
    std::vector<RampPoint> pan_points;     // −1 … 1
    std::vector<ParamLane> param_lanes;
    std::int16_t input_kind = 0;  // 1: the track monitors a hardware input
    std::uint16_t input_channel = 0;
    float gain = 1.0f;  // linear
    float pan = 0.0f;   // −1 … 1
    bool muted = false;
    bool soloed = false;
    std::uint64_t group_mask = 0;  // solo groups
};

struct AudioTrackSet {
    std::vector<AudioTrackEntry> tracks;
    AudioLanes lanes;  // lane i plays track i
    // Per track, the stretcher used while playback runs at another speed (none: plain playback).
    std::vector<std::shared_ptr<WsolaStretcher>> stretchers;
    // Per track, the stretcher of a session clip played at another rate than its own (none:
    // plain playback).
    std::vector<std::shared_ptr<WsolaStretcher>> clip_stretchers;
    std::uint64_t solo_group_mask = 0;
    // Per tablature track, where its notes are silenced (main-timeline seconds).
    std::vector<std::vector<SecondsRange>> silenced;
};

}  // namespace ortle::audio
