#pragma once
// The `transport` event: play state and song position, the peak meters, the effects' readings,
// loudness, load and the clip-launcher session, built every 33 ms from the Audio state and the
// engine's shared records, and sent while the engine plays, or while it is stopped when something
// changed (a change of the load alone at most every 500 ms).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_state.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

using LevelPair = std::pair<float, float>;

struct TransportLevels {
    std::vector<LevelPair> tracks;  // tab tracks, then MIDI tracks
    std::vector<LevelPair> inputs;  // their instrument inputs
    LevelPair master{0.0f, 0.0f};
    std::vector<LevelPair> audio;  // per audio lane
    std::vector<LevelPair> buses;  // per bus
};

struct TabReadout {
    std::uint64_t track = 0;
    std::string effect;
    float value = 0.0f;
};
struct MasterReadout {
    std::string effect;
    float value = 0.0f;
};
struct AudioReadout {
    std::string track;
    std::string effect;
    float value = 0.0f;
};

struct LoudnessReading {
    std::optional<double> momentary;
    std::optional<double> short_term;
    std::optional<double> integrated;
    std::optional<double> true_peak;
};

struct TransportSnapshot {
    bool playing = false;
    bool counting_in = false;
    double space = 0.0;
    std::uint32_t bar = 1;
    double seconds = 0.0;
    double bpm = 0.0;
    std::uint32_t pass = 1;
    TransportLevels levels;
    std::vector<TabReadout> readouts;
    bool recording = false;
    LoudnessReading loudness;
    std::vector<MasterReadout> master_readouts;
    std::vector<AudioReadout> audio_readouts;
    float cpu = 0.0f;
    std::optional<SessionPlayState> session;
};

inline auto describe_json(json::Tag<TransportLevels>) {
    using L = TransportLevels;
    return json::record<L>("TransportLevels", json::field("tracks", &L::tracks), json::field("inputs", &L::inputs),
                           json::field("master", &L::master), json::field("audio", &L::audio),
                           json::field("buses", &L::buses));
}
inline auto describe_json(json::Tag<TabReadout>) {
    return json::record<TabReadout>("TabReadout", json::field("track", &TabReadout::track),
                                    json::field("effect", &TabReadout::effect),
                                    json::field("value", &TabReadout::value));
}
inline auto describe_json(json::Tag<MasterReadout>) {
    return json::record<MasterReadout>("MasterReadout", json::field("effect", &MasterReadout::effect),
                                       json::field("value", &MasterReadout::value));
}
inline auto describe_json(json::Tag<AudioReadout>) {
    return json::record<AudioReadout>("AudioReadout", json::field("track", &AudioReadout::track),
                                      json::field("effect", &AudioReadout::effect),
                                      json::field("value", &AudioReadout::value));
}
inline auto describe_json(json::Tag<LoudnessReading>) {
    using L = LoudnessReading;
    return json::record<L>("LoudnessReading", json::field("momentary", &L::momentary),
                           json::field("shortTerm", &L::short_term), json::field("integrated", &L::integrated),
                           json::field("truePeak", &L::true_peak));
}
inline auto describe_json(json::Tag<TransportSnapshot>) {
    using T = TransportSnapshot;
    return json::record<T>("TransportSnapshot", json::field("playing", &T::playing),
                           json::field("countingIn", &T::counting_in), json::field("space", &T::space),
                           json::field("bar", &T::bar), json::field("seconds", &T::seconds),
                           json::field("bpm", &T::bpm), json::field("pass", &T::pass),
                           json::field("levels", &T::levels), json::field("readouts", &T::readouts),
                           json::field("recording", &T::recording), json::field("loudness", &T::loudness),
                           json::field("masterReadouts", &T::master_readouts),
                           json::field("audioReadouts", &T::audio_readouts), json::field("cpu", &T::cpu),
                           json::field("session", &T::session));
}

// Where the engine is, as the snapshot would show it, without touching the meters: none without
// an engine or a timeline, or while the engine still plays an older timeline. Called with the
// Audio lock held.
struct TransportPosition {
    bool playing = false;
    bool counting_in = false;
    double space = 0.0;  // song position in spaces
};
std::optional<TransportPosition> transport_position(const AudioCore& core);

// The snapshot, reading and clearing the peak meters; none without an engine or a timeline, or
// while the engine still plays an older timeline. Called with the Audio lock held.
std::optional<TransportSnapshot> transport_snapshot(AudioCore& core, SessionHooks* session);

// Whether `next` must be sent while stopped: any field but cpu differs (a NaN never equals
// itself), or only cpu differs and at least 500 ms passed since the last emit.
bool transport_changed(const TransportSnapshot& previous, const TransportSnapshot& next, std::uint64_t elapsed_seconds,
                       std::uint32_t elapsed_nanoseconds);

// The event's payload, written straight from the snapshot in the compact form.
std::string serialize_transport(const TransportSnapshot& snapshot);

// The transport while it plays, and when it changed while stopped (transport_tick).
inline constexpr auto kTransport = declare_event<TransportSnapshot>("transport");

// The bar (1-based) that holds `space`, from the bars' first spaces.
std::uint32_t bar_at_space(const std::vector<std::int32_t>& bar_starts, double space);
// A loudness value rounded to one decimal (halves away from zero); none when not finite.
std::optional<double> loudness_value(float value);
// The load in per mille as a fraction in steps of 0.01.
float cpu_fraction(std::uint32_t load_per_mille);

// The emitter's state between ticks.
struct TransportEmitter {
    std::optional<TransportSnapshot> previous;
    std::int64_t last_emit_ns = 0;
};

inline constexpr std::int64_t kTransportPeriodNs = 33'000'000;

// One tick at `now_ns`: the session tick, the snapshot under the Audio lock, then the event when
// it is due.
void transport_tick(App& app, Audio& audio, TransportEmitter& emitter, std::int64_t now_ns);

}  // namespace ortle::desktop
