/*
 * Runs the clip launcher's commands against the open document and registers them under the names
 * they are called by. A change goes through edit_project, whose callback edits the arrangement and
 * reports success or refusal by its result. A play goes through play_on_document, which gives the
 * session player the song, the project and the media folder for the length of one call. Functions
 * that need the song's length fetch it before the edit, because the edit callback is not given the
 * song. register_session_commands ties each function to its handler from the session layer and
 * also brings in the transfer commands.
 */
#include "commands/session/session_commands.hpp"

#include <utility>

#include "app/document_names.hpp"
#include "audio/session_player.hpp"
#include "audio/slot_recording.hpp"
#include "commands/session/session_transfer.hpp"
#include "effects/factory_rigs.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/project_edit.hpp"
#include "ortle/document/reads.hpp"

namespace ortle::desktop {

namespace {

using Tabs = std::vector<std::string>;
using Media = std::filesystem::path;

// Runs a session-player operation on the open document, under Docs and its stamp guard.
template <class Play>
base::Result<void> play_on_document(Docs& docs, Play&& play) {
    // The player sees the document just inside this callback. The SessionDocument is a local, so
    // whatever play keeps for later has to be its own and not a reference to that object.
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<void> {
        const SessionDocument document{d.song(), d.project, docs.engine().media_folder(d)};
        return play(document);
    });
}

}  // namespace

// The returned finder captures nothing, so it can be copied and kept after this call. A name that
// factory_rig does not know gives an empty optional, not an error; the code that calls the finder
// decides what that means.
project::RigFinder factory_rig_finder() {
    return [](std::string_view name) -> std::optional<project::FoundRig> {
        // The look-up gets the name as it was sent, spaces included, and settles alone whether the
        // rig exists. The loop below affects the stored spelling and never the chain.
        std::optional<project::EffectChain> chain = factory_rig(name);
        if (!chain) return std::nullopt;
        // Stored under the catalogue's spelling when the trimmed name is one of its names in
        // other letter case; a name found another way ("clean guitar") is kept as sent.
        std::string kept(name);
        // This views the caller's text and not the copy in kept, so overwriting kept leaves it
        // valid. With a catalogue entry "Lead" and a sent name " lead " that factory_rig accepts,
        // trimmed is "lead", the comparison ignoring case matches, and "Lead" is stored.
        const std::string_view trimmed = base::trim_white_space(name);
        for (FactoryRig& rig : factory_rigs())
            if (base::equal_ignoring_ascii_case(rig.name, trimmed)) {
                // Moving the name out empties the list entry, so this relies on factory_rigs()
                // giving the loop a list of its own. The break that follows keeps the emptied
                // entry from being read.
                kept = std::move(rig.name);
                break;
            }
        return project::FoundRig{std::move(kept), std::move(*chain)};
    };
}

// Audio is left unnamed because nothing here touches it. The parameter stays so that the signature
// fits the body type the session layer's handler expects, and the same holds for the other edits
// below.
base::Result<DocumentView> add_slot_clip(Docs& docs, Audio&, const std::string& track, std::uint32_t row,
                                         const project::SlotClipInput& clip) {
    return edit_project(docs, [&](project::Arrangement& w, const Tabs& tabs, const Media&) {
        return project::add_session_clip(w, tabs, track, row, clip);
    });
}

// Source and target are handled in one edit, so undo takes back the whole move and a refusal
// leaves both slots as they were. Splitting it into a delete and an add would lose both
// properties.
base::Result<DocumentView> move_slot_clip(Docs& docs, Audio&, const std::string& track, std::uint32_t row,
                                          const std::string& to_track, std::uint32_t to_row) {
    return edit_project(docs, [&](project::Arrangement& w, const Tabs& tabs, const Media&) {
        return project::move_session_clip(w, tabs, track, row, to_track, to_row);
    });
}

base::Result<DocumentView> delete_slot_clip(Docs& docs, Audio&, const std::string& track, std::uint32_t row) {
    // Removing a clip needs the session grid alone, so the tabs and the media folder are ignored.
    return edit_project(docs, [&](project::Arrangement& w, const Tabs&, const Media&) {
        return project::discard_slot_clip(w.session, track, row);
    });
}

base::Result<DocumentView> update_slot_clip(Docs& docs, Audio&, const std::string& track, std::uint32_t row,
                                            const project::SlotClipPatch& patch) {
    // The edit callback receives the arrangement, the tabs and the media folder but no song, so
    // the count has to be in hand before the edit begins. If it cannot be read, the function
    // returns here and no edit is started.
    ORTLE_TAKE(spaces, open_song_space_count(docs));
    // Gives the project library a way to turn a rig name into an effect chain while the factory
    // catalogue stays on the desktop side. It is a named local because the callback captures it by
    // reference.
    const project::RigFinder rigs = factory_rig_finder();
    return edit_project(docs, [&](project::Arrangement& w, const Tabs& tabs, const Media&) {
        return project::update_session_clip(w, tabs, track, row, patch, spaces, rigs);
    });
}

base::Result<SlotCopyReply> duplicate_slot_clip(Docs& docs, Audio&, const std::string& track, std::uint32_t row) {
    ORTLE_TAKE(spaces, open_song_space_count(docs));
    // Carries the target row out of the callback, since edit_project itself answers with a view
    // alone. The 0 is only a starting value and is not sent as a result unless the copy really
    // landed in row 0.
    std::uint32_t copied = 0;
    auto view = edit_project(docs, [&](project::Arrangement& w, const Tabs& tabs, const Media&) -> base::Result<void> {
        ORTLE_TAKE(target, project::duplicate_session_clip(w, tabs, track, row, spaces));
        // Reached just when the duplication succeeded. If the copy went to row 5, target is 5 and
        // the reply becomes the new view with row 5.
        copied = target;
        return {};
    });
    // The failure has to be passed on before copied is used, because a refused edit leaves no
    // meaningful row there.
    if (!view) return base::fail(std::move(view).error());
    return SlotCopyReply{std::move(*view), copied};
}

base::Result<DocumentView> set_scene(Docs& docs, Audio&, const project::SceneInput& scene) {
    return edit_project(docs, [&](project::Arrangement& w, const Tabs&, const Media&) {
        // The input is first converted to scene settings, and the result of set_scene_settings
        // decides whether the edit stands.
        return project::set_scene_settings(w.session, project::scene_settings_from_input(scene));
    });
}

base::Result<DocumentView> set_launch_quantise(Docs& docs, Audio&, project::Quantise quantise) {
    return edit_project(docs, [&](project::Arrangement& w, const Tabs&, const Media&) -> base::Result<void> {
        // Written straight into the session, so the callback itself has no refusal. Choosing the
        // value already set leaves the arrangement unchanged and therefore adds no undo step.
        w.session.launch_quantise = quantise;
        return {};
    });
}

base::Result<WrittenAs<SessionView>> get_session(Docs& docs) {
    return with_open_document(docs, [](OpenDocument& d) {
        // The JSON is written while the document is still held, so the answer does not depend on
        // the document afterwards. The spaces are counted from the song in hand, not through
        // open_song_space_count, which takes a hold of Docs of its own.
        return WrittenAs<SessionView>{session_json(d.project, core::song_space_count(d.song()))};
    });
}

base::Result<void> launch_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                               std::optional<bool> down) {
    // down is passed on as it came, so the player can tell a missing value from an explicit false.
    return play_on_document(docs, [&](const SessionDocument& d) { return launch_clip_engine(audio, d, track, row, down); });
}

base::Result<void> launch_scene(Docs& docs, Audio& audio, std::uint32_t row) {
    // A scene is addressed by its row alone, with no track.
    return play_on_document(docs, [&](const SessionDocument& d) { return launch_scene_engine(audio, d, row); });
}

base::Result<void> stop_clip(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row) {
    return play_on_document(docs, [&](const SessionDocument& d) { return stop_clip_engine(audio, d, track, row); });
}

base::Result<void> stop_track(Docs& docs, Audio& audio, const std::string& track) {
    return play_on_document(docs, [&](const SessionDocument& d) { return stop_track_engine(audio, d, track); });
}

namespace {

// Queues a recording into an empty slot; nothing is emitted unless the stamp moved meanwhile.
base::Result<void> record_slot(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row) {
    return play_on_document(docs, [&](const SessionDocument& d) { return record_slot_engine(audio, d, track, row); });
}

}  // namespace

// Goes directly to the engine call without taking Docs, so it also works when no song is open.
base::Result<void> stop_all(Audio& audio) { return stop_all_engine(audio); }

base::Result<void> back_to_arrangement(Audio& audio) { return back_to_arrangement_engine(audio); }

void register_session_commands(CommandSet& commands) {
    // Inside session_layer:: the name means the handler maker, while the unqualified name after &
    // is the function in this namespace. Commands whose body returns a bare DocumentView are
    // declared View, matching the handlers that write it with view_answer.
    declare(commands, {"add_slot_clip", Async, Family::ClipLauncher, View},
            session_layer::add_slot_clip(&add_slot_clip));
    declare(commands, {"move_slot_clip", Async, Family::ClipLauncher, View},
            session_layer::move_slot_clip(&move_slot_clip));
    declare(commands, {"delete_slot_clip", Async, Family::ClipLauncher, View},
            session_layer::delete_slot_clip(&delete_slot_clip));
    declare(commands, {"update_slot_clip", Async, Family::ClipLauncher, View},
            session_layer::update_slot_clip(&update_slot_clip));
    // The reply wraps the view together with a row, so it is declared Plain and not View.
    // WritesDocument is then stated separately to mark it as a command that changes the document.
    declare(commands, {"duplicate_slot_clip", Async, Family::ClipLauncher, Plain, WritesDocument},
            session_layer::duplicate_slot_clip(&duplicate_slot_clip));
    declare(commands, {"set_scene", Async, Family::ClipLauncher, View}, session_layer::set_scene(&set_scene));
    declare(commands, {"set_launch_quantise", Async, Family::ClipLauncher, View},
            session_layer::set_launch_quantise(&set_launch_quantise));
    declare(commands, {"get_session", Async, Family::ClipLauncher, Plain},
            session_layer::get_session(&get_session));
    // The function passed here is local to this file, so other code reaches it through the
    // registered command and not by a direct call.
    declare(commands, {"record_slot", Async, Family::ClipLauncher, Plain},
            session_layer::record_slot(&record_slot));
    declare(commands, {"launch_clip", Async, Family::ClipLauncher, Plain},
            session_layer::launch_clip(&launch_clip));
    declare(commands, {"launch_scene", Async, Family::ClipLauncher, Plain},
            session_layer::launch_scene(&launch_scene));
    declare(commands, {"stop_clip", Async, Family::ClipLauncher, Plain},
            session_layer::stop_clip(&stop_clip));
    declare(commands, {"stop_track", Async, Family::ClipLauncher, Plain},
            session_layer::stop_track(&stop_track));
    declare(commands, {"stop_all", Async, Family::ClipLauncher, Plain}, session_layer::stop_all(&stop_all));
    declare(commands, {"back_to_arrangement", Async, Family::ClipLauncher, Plain},
            session_layer::back_to_arrangement(&back_to_arrangement));
    // record_launches and the moves between slots, timeline and disk.
    register_session_transfer_commands(commands);
}

}  // namespace ortle::desktop
