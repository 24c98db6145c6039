#pragma once
// An audio track: its input and monitoring, fader section, effect chain, routing, takes, clips
// and automation; with its JSON form in project.json. Times are seconds.

#include <optional>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/audio/take.hpp"
#include "ortle/project/automation/automation.hpp"
#include "ortle/project/effects/effect_spec.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::project {

struct AudioTrack {
    std::string id;  // "a-" and a number
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> linked_track;  // id of the tab-track set-up the track belongs to
    Guide guide = Guide::MuteUnderClips;
    std::optional<AudioInput> input;          // none: no input, never monitored
    Monitor monitor = Monitor::Auto;
    AudioMix mix;
    EffectChain effects;
    Routing routing;
    std::vector<Take> takes;                  // a new take is appended
    std::vector<AudioClip> clips;             // stored order, not sorted by start
    std::vector<AudioAutomationPoint> automation;      // the fader's gain and pan
    std::vector<BusAutomationPoint> fx_automation;     // parameters of the track's effects

    friend bool operator==(const AudioTrack&, const AudioTrack&) = default;
};

inline auto describe_json(json::Tag<AudioTrack>) {
    return json::record<AudioTrack>(
               "AudioTrack", json::field("id", &AudioTrack::id), json::field("name", &AudioTrack::name),
               json::field("color", &AudioTrack::color), json::field("linkedTrack", &AudioTrack::linked_track),
               json::field("guide", &AudioTrack::guide), json::field("input", &AudioTrack::input),
               json::field("monitor", &AudioTrack::monitor), json::field("mix", &AudioTrack::mix),
               json::field("effects", &AudioTrack::effects), json::field("routing", &AudioTrack::routing),
               json::field("takes", &AudioTrack::takes), json::field("clips", &AudioTrack::clips),
               json::field("automation", &AudioTrack::automation)
                   .with<AutomationPointList<AudioAutomationPoint>>(),
               json::field("fxAutomation", &AudioTrack::fx_automation)
                   .with<AutomationPointList<BusAutomationPoint>>()
                   .omit_when_empty())
        .all_defaulted();
}

}  // namespace ortle::project

// Read and written by most of the program: compiled once, in project_codecs.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::project::AudioTrack)
