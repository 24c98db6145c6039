/*
 * Carries out the MIDI track and clip commands and registers them with the command set. Each
 * change is a lambda handed to edit_project, which supplies the arrangement, the tab names and the
 * media folder; the work on the arrangement is left to the project operations. Adding, removing or
 * updating a track then passes through with_track_mixes so the engine's mixer follows the
 * document. Clip and note changes return the edit's answer directly and do not touch the audio
 * state.
 */
#include "commands/midi/midi_commands.hpp"

#include <cstdint>
#include <utility>

#include "app/document_names.hpp"
#include "audio/controller_actions.hpp"
#include "audio/effect_build.hpp"
#include "commands/midi/midi_effect_commands.hpp"
#include "commands/midi/midi_tools.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/document/reads.hpp"
#include "ortle/project/midi/midi_clip_ops.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/midi_notes.hpp"
#include "ortle/project/midi/midi_ops.hpp"

namespace ortle::desktop {

namespace {

// The effect check of a patch builds every processor at this rate and discards it.
constexpr std::uint32_t kCheckRate = 48000;

using Tabs = std::vector<std::string>;
using Media = std::filesystem::path;

// After a track command succeeded, the mixer gets every MIDI track's entry as the document has
// it now (Docs taken again, then Audio after it is released).
base::Result<DocumentView> with_track_mixes(Docs& docs, Audio& audio, base::Result<DocumentView> view) {
    // A refused edit leaves the mixer as it was and hands its error on unchanged.
    if (!view) return view;
    // If the entries cannot be gathered the mixer is left alone and the view is still answered,
    // because the edit has already succeeded by then.
    if (auto entries = midi_track_mixes(docs); entries) set_track_mixes(audio, *entries);
    return view;
}

}  // namespace

// The only edit here that uses the tab names, which the project operation receives along with the
// arrangement and the new track.
base::Result<DocumentView> add_midi_track(Docs& docs, Audio& audio, const project::NewMidiTrack& track) {
    auto view = edit_project(docs, [&](project::Arrangement& a, const Tabs& tabs, const Media&) -> base::Result<void> {
        // ORTLE_TRY hands a failure out of the lambda and drops the operation's success value; the
        // empty return then reports success, since the edit expects a result without a value.
        ORTLE_TRY(project::add_midi_track(a, tabs, track));
        return {};
    });
    // Runs after edit_project has returned, so the mixer entries come from the finished edit and
    // not from an arrangement still being changed.
    return with_track_mixes(docs, audio, std::move(view));
}

// The operation's own result is the lambda's result here, so no ORTLE_TRY is needed. The mixer is
// sent the entries of the tracks that remain.
base::Result<DocumentView> remove_midi_track(Docs& docs, Audio& audio, const std::string& id) {
    auto view = edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) {
        return project::remove_midi_track(a, id);
    });
    return with_track_mixes(docs, audio, std::move(view));
}

base::Result<DocumentView> update_midi_track(Docs& docs, Audio& audio, const std::string& id,
                                             const project::MidiTrackPatch& patch) {
    // A patch that leaves the effects out skips the check, while one with an empty list passes it
    // with nothing to build. The specs are tried in order and the first that fails ends the
    // command, so with three specs and a bad second one the third is not built.
    if (patch.effects)
        for (const project::EffectSpec& spec : *patch.effects)
            ORTLE_TRY(build_effect(spec, kCheckRate));
    auto view = edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) {
        return project::patch_midi_track(a, id, patch);
    });
    return with_track_mixes(docs, audio, std::move(view));
}

// Both lists are taken by value so that they can be moved into the arrangement without a copy. A
// missing cc list is passed on as missing, which is distinct from an empty one; keep that
// difference when changing the signature.
base::Result<DocumentView> set_midi_notes(Docs& docs, const std::string& clip, std::vector<project::MidiNote> notes,
                                          std::optional<std::vector<project::MidiCc>> cc) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) {
        // The operation runs once; the lists are the command's own.
        return project::replace_midi_notes(a, clip, std::move(notes), std::move(cc));
    });
}

// start and length go to the project operation unchecked, so any limit on them has to be kept
// there. The same holds for the positions in duplicate_midi_clip and split_midi_clip.
base::Result<DocumentView> add_midi_clip(Docs& docs, const std::string& track, double start, double length) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) -> base::Result<void> {
        ORTLE_TRY(project::insert_midi_clip(a, track, start, length));
        return {};
    });
}

base::Result<DocumentView> delete_midi_clip(Docs& docs, const std::string& id) {
    return edit_project(docs,
                        [&](project::Arrangement& a, const Tabs&, const Media&) { return project::remove_midi_clip(a, id); });
}

base::Result<DocumentView> update_midi_clip(Docs& docs, const std::string& id, const project::MidiClipPatch& patch) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) {
        return project::patch_midi_clip(a, id, patch);
    });
}

// track is optional and is handed on as it came; this function does not fill in a track when none
// is named, but leaves that case to copy_midi_clip.
base::Result<DocumentView> duplicate_midi_clip(Docs& docs, const std::string& id, double start,
                                               const std::optional<std::string>& track) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) -> base::Result<void> {
        ORTLE_TRY(project::copy_midi_clip(a, id, start, track));
        return {};
    });
}

base::Result<DocumentView> split_midi_clip(Docs& docs, const std::string& id, double at) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) -> base::Result<void> {
        ORTLE_TRY(project::split_midi_clip_at(a, id, at));
        return {};
    });
}

// The ids are passed on in the caller's order, with no sorting, check for duplicates or check for
// an empty list at this level.
base::Result<DocumentView> join_midi_clips(Docs& docs, const std::vector<std::string>& clips) {
    return edit_project(docs, [&](project::Arrangement& a, const Tabs&, const Media&) -> base::Result<void> {
        ORTLE_TRY(project::join_midi_clip_list(a, clips));
        return {};
    });
}

// Registers the tool and effect commands as well, so this one call adds all the MIDI commands:
// three from each of those two functions and the eleven declared below.
void register_midi_commands(CommandSet& commands) {
    register_midi_tool_commands(commands);
    register_midi_effect_commands(commands);
    using Text = std::string;
    // The state, arg and opt sources stand in the order of the lambda's parameters. Adding,
    // removing or moving a parameter means changing both lists, and renaming a source changes the
    // name callers must send.
    declare(commands, {"add_midi_track", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Audio& audio, Text name, std::optional<std::uint8_t> program,
                   std::optional<bool> drums, std::optional<Text> after,
                   std::optional<project::SoundSource> source) {
                    // Left-out options get their defaults here: a call with only the name "Bass"
                    // becomes program 0, not drums, with no after and no source.
                    const project::NewMidiTrack track{std::move(name), program.value_or(0),
                                                      drums.value_or(false), std::move(after),
                                                      std::move(source)};
                    return view_answer(add_midi_track(docs, audio, track));
                },
                state<Docs>("docs"), state<Audio>("audio"), arg<Text>("name"), opt<std::uint8_t>("program"),
                opt<bool>("drums"), opt<Text>("after"), opt<project::SoundSource>("source")));
    // Track commands take the audio state besides the document because they update the mixer; the
    // clip commands below ask for the document alone.
    declare(commands, {"remove_midi_track", Async, Family::MidiTracks, View},
            make_handler([](Docs& docs, Audio& audio,
                            Text id) { return view_answer(remove_midi_track(docs, audio, id)); },
                         state<Docs>("docs"), state<Audio>("audio"), arg<Text>("id")));
    declare(commands, {"update_midi_track", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Audio& audio, Text id, project::MidiTrackPatch patch) {
                    return view_answer(update_midi_track(docs, audio, id, patch));
                },
                state<Docs>("docs"), state<Audio>("audio"), arg<Text>("id"),
                arg<project::MidiTrackPatch>("patch")));
    // notes is required and replaces what the clip holds, so a caller sends the whole list even to
    // change one note. cc may be left out.
    declare(commands, {"set_midi_notes", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Text clip, std::vector<project::MidiNote> notes,
                   std::optional<std::vector<project::MidiCc>> cc) {
                    return view_answer(set_midi_notes(docs, clip, std::move(notes), std::move(cc)));
                },
                state<Docs>("docs"), arg<Text>("clip"), arg<std::vector<project::MidiNote>>("notes"),
                opt<std::vector<project::MidiCc>>("cc")));
    declare(commands, {"add_midi_clip", Async, Family::MidiTracks, View},
            make_handler([](Docs& docs, Text track, double start,
                            double length) { return view_answer(add_midi_clip(docs, track, start, length)); },
                         state<Docs>("docs"), arg<Text>("track"), arg<double>("start"),
                         arg<double>("length")));
    declare(commands, {"delete_midi_clip", Async, Family::MidiTracks, View},
            make_handler([](Docs& docs, Text id) { return view_answer(delete_midi_clip(docs, id)); },
                         state<Docs>("docs"), arg<Text>("id")));
    declare(commands, {"update_midi_clip", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Text id, project::MidiClipPatch patch) {
                    return view_answer(update_midi_clip(docs, id, patch));
                },
                state<Docs>("docs"), arg<Text>("id"), arg<project::MidiClipPatch>("patch")));
    declare(commands, {"duplicate_midi_clip", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Text id, double start, std::optional<Text> track) {
                    return view_answer(duplicate_midi_clip(docs, id, start, track));
                },
                state<Docs>("docs"), arg<Text>("id"), arg<double>("start"), opt<Text>("track")));
    declare(commands, {"split_midi_clip", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, Text id, double at) { return view_answer(split_midi_clip(docs, id, at)); },
                state<Docs>("docs"), arg<Text>("id"), arg<double>("at")));
    declare(commands, {"join_midi_clips", Async, Family::MidiTracks, View},
            make_handler(
                [](Docs& docs, std::vector<Text> clips) { return view_answer(join_midi_clips(docs, clips)); },
                state<Docs>("docs"), arg<std::vector<Text>>("clips")));
    // The only command here that takes no document: it works on the notes sent with the call, so
    // it is declared Sync and Plain and its answer is not wrapped by view_answer.
    declare(commands, {"midi_notes_as_tab", Sync, Family::MidiTracks, Plain},
            make_handler([](std::vector<project::NoteIn> notes,
                            Text instrument) { return project::midi_notes_as_tab(notes, instrument); },
                         arg<std::vector<project::NoteIn>>("notes"), arg<Text>("instrument")));
}

}  // namespace ortle::desktop
