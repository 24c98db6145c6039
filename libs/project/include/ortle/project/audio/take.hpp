#pragma once
// The takes and clips of an audio track, with the track's input and its guide and monitor
// settings, and their JSON form in project.json. Times are seconds; gains dB.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ortle/json/record/record.hpp"

namespace ortle::project {

// The input channel an audio track records and monitors.
struct AudioInput {
    std::optional<std::string> device;  // the device the channel was chosen on; kept as it is
    std::uint16_t channel = 0;          // counted from 0

    bool operator==(const AudioInput&) const = default;
};

inline auto describe_json(json::Tag<AudioInput>) {
    return json::record<AudioInput>("AudioInput", json::field("device", &AudioInput::device),
                                    json::field("channel", &AudioInput::channel))
        .all_defaulted();
}

// What the linked tablature track does under an audio track's clips.
enum class Guide : std::uint8_t { MuteUnderClips, AlwaysPlay, AlwaysMute };

inline auto describe_json(json::Tag<Guide>) {
    return json::names<Guide>("Guide", {{Guide::MuteUnderClips, "muteUnderClips"},
                                        {Guide::AlwaysPlay, "alwaysPlay"},
                                        {Guide::AlwaysMute, "alwaysMute"}});
}

// When an audio track's input is heard through the track.
enum class Monitor : std::uint8_t { Auto, On, Off };

inline auto describe_json(json::Tag<Monitor>) {
    return json::names<Monitor>("Monitor", {{Monitor::Auto, "auto"}, {Monitor::On, "on"}, {Monitor::Off, "off"}});
}

// How a take came to be.
struct RecordedTake {
    bool operator==(const RecordedTake&) const = default;
};
struct ImportedTake {
    std::string original;  // the path of the imported file, as text
    bool operator==(const ImportedTake&) const = default;
};
struct BouncedTake {
    bool operator==(const BouncedTake&) const = default;
};

inline auto describe_json(json::Tag<ImportedTake>) {
    return json::record<ImportedTake>("ImportedTake", json::field("original", &ImportedTake::original));
}

using TakeSource = std::variant<RecordedTake, ImportedTake, BouncedTake>;

inline auto describe_json(json::Tag<TakeSource>) {
    return json::internally_tagged<TakeSource>("TakeSource", "type", json::unit<RecordedTake>("recorded"),
                                               json::fields<ImportedTake>("imported"),
                                               json::unit<BouncedTake>("bounced"));
}

// How a transposed take relates to the take it was rendered from.
struct Transposed {
    std::string take;       // id of the original take
    double offset = 0.0;    // seconds into the original
    double semitones = 0.0;

    bool operator==(const Transposed&) const = default;
};

inline auto describe_json(json::Tag<Transposed>) {
    return json::record<Transposed>("Transposed", json::field("take", &Transposed::take),
                                    json::field("offset", &Transposed::offset),
                                    json::field("semitones", &Transposed::semitones))
        .all_defaulted();
}

// One audio file of an audio track.
struct Take {
    std::string id;                 // "take-" and a number
    std::string file;               // relative to the project's media folder
    double start = 0.0;             // timeline position of the audio's beginning
    double length = 0.0;            // duration of the audio
    std::uint32_t sample_rate = 0;   // Hz
    std::uint16_t channels = 1;
    TakeSource source = RecordedTake{};
    bool ai = false;                // holds AI-generated sound
    std::string created;            // YYYY-MM-DDTHH:MM:SSZ, kept as text
    std::optional<Transposed> transposed;

    bool operator==(const Take&) const = default;
};

inline auto describe_json(json::Tag<Take>) {
    return json::record<Take>("Take", json::field("id", &Take::id), json::field("file", &Take::file),
                              json::field("start", &Take::start), json::field("length", &Take::length),
                              json::field("sampleRate", &Take::sample_rate),
                              json::field("channels", &Take::channels), json::field("source", &Take::source),
                              json::field("ai", &Take::ai), json::field("created", &Take::created),
                              json::field("transposed", &Take::transposed).omit_when_absent())
        .all_defaulted();
}

// A piece of one take placed on the timeline.
struct AudioClip {
    std::string id;         // "clip-" and a number
    std::string take;       // id of a take of the same track
    double start = 0.0;     // timeline position
    double offset = 0.0;    // seconds into the take
    double length = 0.0;
    float gain_db = 0.0f;
    double fade_in = 0.0;
    double fade_out = 0.0;
    bool muted = false;
    bool reversed = false;

    bool operator==(const AudioClip&) const = default;
};

inline auto describe_json(json::Tag<AudioClip>) {
    return json::record<AudioClip>(
               "AudioClip", json::field("id", &AudioClip::id), json::field("take", &AudioClip::take),
               json::field("start", &AudioClip::start), json::field("offset", &AudioClip::offset),
               json::field("length", &AudioClip::length), json::field("gainDb", &AudioClip::gain_db),
               json::field("fadeIn", &AudioClip::fade_in), json::field("fadeOut", &AudioClip::fade_out),
               json::field("muted", &AudioClip::muted), json::field("reversed", &AudioClip::reversed))
        .all_defaulted();
}

}  // namespace ortle::project
