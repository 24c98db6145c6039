/*
 * Runs the note tools, reads grooves and turns audio clips into MIDI tracks, joining the document
 * to the audio engine where sound must be analysed. Each function first takes its own handle on
 * the engine, then gathers what it needs from the document, and then does the work inside an edit
 * or a read. Note tools and groove reading go on without an engine, but transcription refuses.
 */
#include "commands/midi/midi_tools.hpp"

#include <optional>
#include <utility>

#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "audio/shared_engine.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/project/midi/note_tools.hpp"
#include "ortle/sampler/analysis/clip_to_midi.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

}  // namespace

base::Result<DocumentView> note_tool(Docs& docs, Audio& audio, const std::string& clip,
                                     const std::vector<std::uint64_t>& notes, const project::NoteTool& tool) {
    const std::optional<SharedEngine> engine = shared_engine(audio);
    // Fetched before the edit starts, because the lambda is given the arrangement, the names and
    // the media folder but not the song's bar starts.
    ORTLE_TAKE(bars, song_bar_starts(docs));
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&, const fs::path& media) {
        project::GrooveContext context{bars, {}};
        // Without an engine audio_hits stays an empty function, so code that uses the context must
        // test it before calling.
        if (engine)
            context.audio_hits = [&](const project::AudioTrack& t, const project::AudioClip& c, const project::Take& k) {
                // Borrows media and engine by reference, so the callback is valid only during this
                // edit and must not be stored.
                return sampler::audio_groove_hits(t, c, k, media, engine->timeline());
            };
        return project::apply_note_tool(a, clip, notes, tool, context);
    });
}

// Reads without editing: it uses with_open_document, so it makes no project edit and answers the
// groove itself, not a view.
base::Result<project::Groove> groove_of(Docs& docs, Audio& audio, const project::GrooveSource& source) {
    const std::optional<SharedEngine> engine = shared_engine(audio);
    // The media folder can fail to resolve, and that error ends the command before the groove is
    // read.
    auto media = with_open_document(docs, [&](OpenDocument& d) { return docs.engine().media_folder(d); });
    if (!media) return base::fail(std::move(media).error());
    return with_open_document(docs, [&](OpenDocument& d) {
        // The open document is at hand here, so the bar starts come straight from its song.
        project::GrooveContext context{project::bar_starts(d.song()), {}};
        if (engine)
            context.audio_hits = [&](const project::AudioTrack& t, const project::AudioClip& c, const project::Take& k) {
                return sampler::audio_groove_hits(t, c, k, *media, engine->timeline());
            };
        return project::groove_of_source(d.project.arrangement, source, context);
    });
}

base::Result<DocumentView> audio_to_midi_track(Docs& docs, Audio& audio, const std::string& clip, ToMidi kind) {
    const std::optional<SharedEngine> engine = shared_engine(audio);
    // Transcription needs the engine's timeline, so unlike the two functions above it stops here
    // when there is none.
    if (!engine) return base::fail(kOpenASong);
    ORTLE_TAKE(bars, song_bar_starts(docs));
    return edit_project(docs, [&](project::Arrangement& a, const std::vector<std::string>&,
                                  const fs::path& media) -> base::Result<void> {
        // The enum becomes a flag: Drums gives true and any other kind gives false, so a new kind
        // would be handled as not drums until this line changes.
        ORTLE_TRY(sampler::transcribe_clip_to_track(a, clip, kind == ToMidi::Drums, media, engine->timeline(), bars));
        return {};
    });
}

void register_midi_tool_commands(CommandSet& commands) {
    using Text = std::string;
    declare(commands, {"midi_note_tool", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Audio& audio, Text clip, std::vector<std::uint64_t> notes,
                   project::NoteTool tool) { return view_answer(note_tool(docs, audio, clip, notes, tool)); },
                state<Docs>("docs"), state<Audio>("audio"), arg<Text>("clip"),
                arg<std::vector<std::uint64_t>>("notes"), arg<project::NoteTool>("tool")));
    // Plain, since the answer is a groove and the document stays as it was; the other two commands
    // answer the changed view.
    declare(commands, {"midi_groove_of", Async, Family::MidiTracks, Plain},
            make_handler([](Docs& docs, Audio& audio,
                            project::GrooveSource source) { return groove_of(docs, audio, source); },
                         state<Docs>("docs"), state<Audio>("audio"), arg<project::GrooveSource>("source")));
    declare(
        commands, {"audio_to_midi_track", Async, Family::MidiTracks, View},
        make_handler([](Docs& docs, Audio& audio, Text clip,
                        ToMidi kind) { return view_answer(audio_to_midi_track(docs, audio, clip, kind)); },
                     state<Docs>("docs"), state<Audio>("audio"), arg<Text>("clip"), arg<ToMidi>("kind")));
}

}  // namespace ortle::desktop
