/*
 * Estimates a musical key by reducing either one audio clip or the whole song to twelve
 * pitch-class weights and handing them to audio::key_from_profile. The clip path copies the
 * project out of Docs, gets the clip as mono sound and takes its weights from chord analysis. The
 * song path weighs the notes of the engine's written timeline instead. When no key comes back,
 * each path fails with its own sentence.
 */
#include "commands/analysis/key_detect.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "audio/audio_state.hpp"
#include "audio/engine_queries.hpp"
#include "audio/shared_engine.hpp"
#include "commands/analysis/chord_detect.hpp"
#include "ortle/audio/analysis/chords.hpp"
#include "ortle/audio/record/clip_mono.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kNoNotesHeard = "No notes were heard in that clip.";
constexpr std::string_view kNoSongNotes = "The song has no notes to tell its key from.";
constexpr std::uint8_t kDrumChannel = 9;

}  // namespace

audio::PitchProfile timeline_note_profile(const audio::Timeline& timeline) {
    audio::PitchProfile profile{};
    struct Sounding {
        double start = 0;
        std::uint8_t velocity = 0;
    };
    // Notes waiting for their note-off, kept by part, channel and pitch so that the same pitch in
    // two parts is timed apart. A second note-on for a waiting key replaces its start and
    // velocity.
    std::map<std::tuple<std::uint16_t, std::uint8_t, std::uint8_t>, Sounding> sounding;
    for (const audio::TimelineEvent& e : timeline.events) {
        if (e.channel == kDrumChannel) continue;
        if (e.kind != audio::kEventNoteOn && e.kind != audio::kEventNoteOff) continue;
        const auto key = std::tuple{e.part, e.channel, e.data1};
        const double seconds = audio::ticks_to_seconds(timeline, static_cast<double>(e.tick));
        if (e.kind == audio::kEventNoteOn) {
            sounding[key] = Sounding{seconds, e.data2};
            continue;
        }
        const auto found = sounding.find(key);
        if (found == sounding.end()) continue;
        // The floor keeps soft notes in the count and the cap stops a drone from outweighing the
        // rest: velocity 127 held 0.5 s adds 0.5, velocity 10 held 5 s adds 0.2 × 2 = 0.4.
        const double weight =
            std::max(found->second.velocity / 127.0, 0.2) * std::min(seconds - found->second.start, 2.0);
        profile[e.data1 % 12] += static_cast<float>(weight);
        sounding.erase(found);
    }
    return profile;
}

base::Result<audio::KeyEstimate> detect_clip_key(Docs& docs, const std::string& clip_id) {
    ORTLE_TAKE(project, document_project_copy(docs));
    ORTLE_TAKE(media, document_media_folder(docs));
    ORTLE_TAKE(clip, audio::clip_mono_audio(project.arrangement.audio_tracks, clip_id, media));
    // One range spans the whole clip, so the first frame of the answer stands for all of it.
    const audio::SampleRange whole{0, clip.samples.size()};
    const auto frames = audio::analyse_chords(clip.samples, static_cast<float>(clip.sample_rate), {&whole, 1});
    audio::PitchProfile profile{};
    std::copy_n(frames.front().begin(), 12, profile.begin());
    auto estimate = audio::key_from_profile(profile);
    if (!estimate) return base::fail(std::string(kNoNotesHeard));
    return std::move(*estimate);
}

base::Result<audio::KeyEstimate> detect_song_key(Audio& audio_state) {
    // Without a shared engine there is no timeline to weigh, so the command stops here.
    const std::optional<SharedEngine> engine = shared_engine(audio_state);
    if (!engine) return base::fail(std::string(kOpenASong));
    auto estimate = audio::key_from_profile(timeline_note_profile(engine->pair->written));
    if (!estimate) return base::fail(std::string(kNoSongNotes));
    return std::move(*estimate);
}

void register_key_detect_commands(CommandSet& commands) {
    declare(commands, {"audio_clip_key", Async, Family::Analysis, Plain},
            make_handler([](Docs& d, std::string clip) { return detect_clip_key(d, clip); },
                         state<Docs>("docs"), arg<std::string>("clip")));
    declare(commands, {"song_key", Async, Family::Analysis, Plain},
            make_handler([](Audio& a) { return detect_song_key(a); }, state<Audio>("audio")));
}

}  // namespace ortle::desktop
