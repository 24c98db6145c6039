/*
 * Turns the clip commands into project edits. A function wraps its operation in a callback and
 * hands it to the edit that suits it: the plain arrangement edit, the one that also gives the
 * media folder, or the rendering edit for operations that produce a new recording. What has to be
 * read from the document first, such as the grid or the tempo map, is fetched in a separate hold
 * before the edit begins. The handlers registered at the end turn the results into answers.
 */
#include "commands/arrange/clip_edit_commands.hpp"

#include <utility>

#include "audio/shared_engine.hpp"
#include "commands/arrange/arrange_commands.hpp"
#include "commands/arrange/clip_renders.hpp"
#include "commands/arrange/join_clips.hpp"
#include "commands/arrange/render_frame.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/audio/wav/range_peaks.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/clips/clip_edit.hpp"

namespace ortle::desktop {

namespace {

using Ids = std::vector<std::string>;

// Has the shape normalise_clips_op expects of its peak reader: it gets a file and the stretches of
// it to measure.
base::Result<std::vector<float>> read_peaks(const std::filesystem::path& path,
                                            const std::vector<project::TakeStretch>& stretches) {
    return audio::take_range_peaks(path.string(), stretches);
}

}  // namespace

// The times come back as values, so they stay usable after the hold of the document ends.
base::Result<std::vector<double>> open_song_grid(Docs& docs, double step) {
    return with_open_document(docs, [&](OpenDocument& d) { return project::grid_times(d.song(), step); });
}

base::Result<DocumentView> snap_clips(Docs& docs, const std::string& track, const Ids& clips, double grid) {
    // Fetched before the edit, because it takes its own hold of the document. A failure here
    // returns at once and no edit is started.
    ORTLE_TAKE(lines, open_song_grid(docs, grid));
    return arrangement_edit(docs, [&](project::Arrangement& a, const Ids&) {
        return project::snap_clips_op(a, track, clips, lines);
    });
}

base::Result<DocumentView> nudge_clips(Docs& docs, const std::string& track, const Ids& clips, double seconds) {
    // The edit also offers the set-up ids; the parameter is left unnamed because audio clips do
    // not need them.
    return arrangement_edit(docs, [&](project::Arrangement& a, const Ids&) {
        return project::nudge_clips_op(a, track, clips, seconds);
    });
}

base::Result<DocumentView> reverse_clips(Docs& docs, const std::string& track, const Ids& clips) {
    // The callback refers to the arguments by reference, which relies on the edit running it
    // before it returns.
    return arrangement_edit(docs, [&](project::Arrangement& a, const Ids&) {
        return project::reverse_clips_op(a, track, clips);
    });
}

base::Result<DocumentView> crossfade_clips(Docs& docs, const std::string& track, const std::string& left,
                                           const std::string& right, std::optional<double> length) {
    return arrangement_edit(docs, [&](project::Arrangement& a, const Ids&) {
        // Only a missing length is replaced; a given 0 is passed on as 0.
        return project::crossfade_clips_op(a, track, left, right, length.value_or(0.02));
    });
}

base::Result<DocumentView> normalise_clips(Docs& docs, const std::string& track, const Ids& clips,
                                           std::optional<float> target_db) {
    return media_arrangement_edit(docs, [&](project::Arrangement& a, const std::filesystem::path& media) {
        // A target of 0 dB counts as given and is kept. The operation measures levels through
        // read_peaks, which opens the recordings in the media folder.
        return project::normalise_clips_op(a, track, clips, media, target_db.value_or(-0.3f), read_peaks);
    });
}

base::Result<DocumentView> join_clips(Docs& docs, const std::string& track, const Ids& clips) {
    // The result type is written out because a bare `return {}` gives a lambda nothing to deduce
    // it from. A refusal from the operation leaves through ORTLE_TRY before that line.
    return render_edit(docs, track, [&](project::Arrangement& a, const std::filesystem::path& media) -> base::Result<void> {
        ORTLE_TRY(join_clips_op(a, track, clips, media));
        return {};
    });
}

base::Result<DocumentView> transpose_clip(Docs& docs, const std::string& track, const std::string& clip,
                                          double semitones) {
    // The range check, the lookup and the rendering all happen in the operation, so this function
    // passes the semitones on unchecked.
    return render_edit(docs, track, [&](project::Arrangement& a, const std::filesystem::path& media) {
        return transpose_clip_op(a, track, clip, semitones, media);
    });
}

base::Result<DocumentView> warp_clip(Docs& docs, Audio& audio, const std::string& track, const std::string& clip,
                                     double bpm, double first_beat) {
    const std::optional<SharedEngine> engine = shared_engine(audio);  // held until the reply
    // Without a running engine the song's own tempo map serves: the warp needs nothing else of it.
    std::optional<audio::TimelinePair> own;
    if (!engine) {
        // Two failures arrive in the same result, no open document and a song whose timeline
        // cannot be built. Either one ends the command before the rendering edit starts.
        auto built = with_open_document(docs, [](OpenDocument& d) -> base::Result<audio::TimelinePair> {
            return audio::build_timeline(0, d.song());
        });
        if (!built) return base::fail(std::move(built).error());
        own = std::move(*built);
    }
    // Refers into `engine` or `own` without copying, so both are declared out here, where they
    // outlive the rendering edit that reads the timeline.
    const audio::Timeline& timeline = engine ? engine->timeline() : own->main;
    return render_edit(docs, track, [&](project::Arrangement& a, const std::filesystem::path& media) {
        return warp_clip_op(a, track, clip, bpm, first_beat, timeline, media);
    });
}

void register_clip_edit_commands(CommandSet& commands) {
    using Text = std::string;
    // One descriptor serves all the declarations below. In each, the descriptors follow the order
    // of the handler's parameters, so changing one list means changing the other.
    const auto docs = state<Docs>("docs");
    declare(commands, {"snap_clips", Async, Family::Arrangement, View},
            make_handler([](Docs& d, Text track, Ids clips,
                            double grid) { return view_answer(snap_clips(d, track, clips, grid)); },
                         docs, arg<Text>("track"), arg<Ids>("clips"), arg<double>("grid")));
    declare(commands, {"nudge_clips", Async, Family::Arrangement, View},
            make_handler([](Docs& d, Text track, Ids clips,
                            double seconds) { return view_answer(nudge_clips(d, track, clips, seconds)); },
                         docs, arg<Text>("track"), arg<Ids>("clips"), arg<double>("seconds")));
    declare(commands, {"reverse_clips", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& d, Text track, Ids clips) { return view_answer(reverse_clips(d, track, clips)); },
                docs, arg<Text>("track"), arg<Ids>("clips")));
    // A length left out reaches the handler as an empty optional, and crossfade_clips then fills
    // in its default.
    declare(commands, {"crossfade_clips", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& d, Text track, Text left, Text right, std::optional<double> length) {
                    return view_answer(crossfade_clips(d, track, left, right, length));
                },
                docs, arg<Text>("track"), arg<Text>("left"), arg<Text>("right"), opt<double>("length")));
    // Callers send `targetDb`, while the handler calls it `target`: the two are matched by
    // position, not by name.
    declare(commands, {"normalise_clips", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& d, Text track, Ids clips, std::optional<float> target) {
                    return view_answer(normalise_clips(d, track, clips, target));
                },
                docs, arg<Text>("track"), arg<Ids>("clips"), opt<float>("targetDb")));
    declare(
        commands, {"join_clips", Async, Family::Arrangement, View},
        make_handler([](Docs& d, Text track, Ids clips) { return view_answer(join_clips(d, track, clips)); },
                     docs, arg<Text>("track"), arg<Ids>("clips")));
    declare(
        commands, {"transpose_clip", Async, Family::Arrangement, View},
        make_handler([](Docs& d, Text track, Text clip,
                        double semitones) { return view_answer(transpose_clip(d, track, clip, semitones)); },
                     docs, arg<Text>("track"), arg<Text>("clip"), arg<double>("semitones")));
}

// The warp reads the engine's timeline, so it needs the Audio state: it is registered apart, where
// that state is managed.
void register_warp_clip_command(CommandSet& commands) {
    using Text = std::string;
    // The document comes first and the audio state second, as in the handler's parameters; the
    // arguments sent by the caller follow.
    const auto docs = state<Docs>("docs");
    declare(commands, {"warp_clip", Async, Family::Arrangement, View},
            make_handler(
                [](Docs& d, Audio& audio, Text track, Text clip, double bpm, double first_beat) {
                    return view_answer(warp_clip(d, audio, track, clip, bpm, first_beat));
                },
                docs, state<Audio>("audio"), arg<Text>("track"), arg<Text>("clip"), arg<double>("bpm"),
                arg<double>("firstBeat")));
}

}  // namespace ortle::desktop
