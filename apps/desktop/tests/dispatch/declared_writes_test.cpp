// What a command declares it writes (the page's client sends its writes by it) against what it
// does: each command that answers no view and takes the open document runs on a fixture song
// with an effect in every chain, and the document's revisions before and after say whether it
// wrote: the song's, the change id (in the stamp) and the revisions of the parts the page reads
// apart. A command that moves one declares a write, the document's when its reply carries the
// view as `update` and the project's when it does not; one that moves none declares nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "dispatch/declaration.hpp"
#include "document_commands.hpp"
#include "mixer_rig.hpp"
#include "ortle/document/status.hpp"

namespace declared_writes_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

// small_project with a parametric EQ in every chain: the tab track t-1's, the audio track
// a-1's, the MIDI track m-1's, the bus b-1's and the master's.
project::Project writes_project() {
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-1", "eq.parametric", {{"gain", 0}})};
    document::testing::add_chain_owners(p, effect("fx-1", "eq.parametric", {{"gain", 0}}), effect("fx-1", "eq.parametric", {{"gain", 0}}),
                     effect("fx-1", "eq.parametric", {{"gain", 0}}), effect("fx-1", "eq.parametric", {{"gain", 0}}));
    return p;
}

// What the page can tell of the open document apart from an answer: the song's revision, the
// stamp (which the change id moves) and the revisions of the parts it reads apart.
struct Seen {
    std::uint64_t song = 0;
    std::string stamp;
    document::PartRevisions parts;
};

Seen seen(Docs& docs) {
    auto guard = docs.lock();
    const document::DocStatus status = document::build_status(**guard);
    return {status.revision, status.stamp, document::part_revisions(**guard)};
}

bool moved(const Seen& before, const Seen& after) {
    return after.song != before.song || after.stamp != before.stamp || !(after.parts == before.parts);
}

// What a call wrote, by the revisions and the reply.
Writes written(const Seen& before, const Seen& after, const Outcome& out) {
    if (!moved(before, after)) return Writes::Nothing;
    return out.json.find("\"update\":") != std::string::npos ? Writes::Document : Writes::Project;
}

struct WriteCase {
    const char* command;
    const char* args;
};

// A call of each command that changes the document, with arguments that change it.
const std::vector<WriteCase>& write_cases() {
    static const std::vector<WriteCase> cases = {
        {"set_effect_param", R"({"track":0,"slot":0,"param":"gain","value":3})"},
        {"set_effect_bypass", R"({"track":0,"slot":0,"bypass":true})"},
        {"set_audio_effect_param", R"({"track":"a-1","slot":0,"param":"gain","value":3})"},
        {"set_audio_effect_bypass", R"({"track":"a-1","slot":0,"bypass":true})"},
        {"set_master_effect_param", R"({"slot":0,"param":"gain","value":3})"},
        {"set_midi_effect_param", R"({"track":"m-1","slot":0,"param":"gain","value":3})"},
        {"set_view_state", R"({"view":{"zoom":2}})"},
        {"set_lyrics_text", R"({"track":0,"from":0,"text":"la"})"},
        {"transpose_song", R"({"tracks":[0],"semitones":2})"},
        {"midi_step_write", R"({"track":0,"space":3,"keys":[55],"step":1})"},
    };
    return cases;
}

// The commands that take the open document and answer no view yet write nothing of it (they
// read it, or change what lies outside it: the engine's transport, arming, presets, files), each
// called as the page calls it; a refused call changes nothing either.
const std::vector<WriteCase>& reading_cases() {
    static const std::vector<WriteCase> cases = {
        {"document_status", "{}"},
        {"document_parts", "{}"},
        {"project_settings", "{}"},
        {"get_arrangement", "{}"},
        {"get_session", "{}"},
        {"get_cues", "{}"},
        {"get_routing_grid", "{}"},
        {"current_document", "{}"},
        {"song_sections", "{}"},
        {"song_tempo_map", "{}"},
        {"song_key", "{}"},
        {"tab_clips", "{}"},
        {"chord_name_at", R"({"track":0,"space":0})"},
        {"arm_track", R"({"id":"a-1","armed":true})"},
        {"armed_tracks", "{}"},
        {"set_automation_holds", R"({"holds":[{"target":["bus","b-1","gain"],"value":-6}]})"},
        {"transport_stop", "{}"},
        {"lead_sheet", R"({"track":0})"},
        {"aidi_render", "{}"},
        {"aidi_status", "{}"},
        {"audio_clip_chords", "{}"},
        {"audio_clip_key", "{}"},
        {"clip_tempo", "{}"},
        {"collab_acked", "{}"},
        {"collab_attach", "{}"},
        {"collab_detach", "{}"},
        {"collab_next_n", "{}"},
        {"collab_outgoing", "{}"},
        {"collab_refused", "{}"},
        {"collab_snapshot", "{}"},
        {"collab_status", "{}"},
        {"collab_sync_audio", "{}"},
        {"collab_take_dropped", "{}"},
        {"delete_user_preset", "{}"},
        {"effect_presets", "{}"},
        {"export_audio", "{}"},
        {"export_midi", "{}"},
        {"export_musicxml", "{}"},
        {"export_text", "{}"},
        {"export_user_preset", "{}"},
        {"import_preset", "{}"},
        {"import_sample", "{}"},
        {"launch_clip", "{}"},
        {"launch_scene", "{}"},
        {"lesson_at_space", "{}"},
        {"midi_clip_chords", "{}"},
        {"midi_groove_of", "{}"},
        {"midi_input_set", "{}"},
        {"midi_record_start", "{}"},
        {"open_song", "{}"},
        {"play_along_chart", "{}"},
        {"play_along_start", "{}"},
        {"plugin_set_param", "{}"},
        {"plugin_status", "{}"},
        {"preview_effect_param", "{}"},
        {"record_launches", "{}"},
        {"record_slot", "{}"},
        {"record_start", "{}"},
        {"rename_user_preset", "{}"},
        {"rig_audition", "{}"},
        {"rig_audition_end", "{}"},
        {"sample_peaks", "{}"},
        {"save", "{}"},
        {"save_beta_report", "{}"},
        {"save_chain_preset", "{}"},
        {"save_lead_sheet", "{}"},
        {"save_user_preset", "{}"},
        {"send_feedback", "{}"},
        {"share_package", "{}"},
        {"stop_clip", "{}"},
        {"stop_track", "{}"},
        {"take_peaks", "{}"},
        {"training_keep_take", "{}"},
        {"transport_track_mix", "{}"},
        {"update_install", "{}"},
        {"user_presets", "{}"},
    };
    return cases;
}

// Commands whose write needs more than a song: a running recording (record_stop,
// midi_record_stop), a take on disk (take_to_tab, bounce_track), an add-in (addin_run) or a
// recorded slot clip (duplicate_slot_clip), a song of chords (name_chords), beats to lay a lane
// on (insert_beat_lane) or clips (clip_ops). Their own tests check what they write against the
// reply's `update`.
const std::set<std::string>& written_elsewhere() {
    static const std::set<std::string> names = {"record_stop",  "midi_record_stop", "take_to_tab",
                                                "bounce_track", "addin_run",        "duplicate_slot_clip",
                                                "insert_beat_lane", "clip_ops",         "name_chords"};
    return names;
}

const CommandSet::Command& command_named(MixerRig& rig, const char* name) {
    const CommandSet::Command* command = rig.commands.find(name);
    EXPECT_NE(command, nullptr) << name;
    return *command;
}

TEST(DeclaredWrites, AWritingCommandDeclaresWhatItWrites) {
    for (const WriteCase& c : write_cases()) {
        SCOPED_TRACE(c.command);
        MixerRig rig;
        rig.open(small_song(), writes_project());
        const CommandSet::Command& command = command_named(rig, c.command);
        const Seen before = seen(rig.docs());
        const Outcome out = rig.call(c.command, c.args);
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_EQ(writes_identifier(written(before, seen(rig.docs()), out)),
                  writes_identifier(writes_of(command.declaration)));
    }
}

TEST(DeclaredWrites, AReadingCommandWritesNothingAndDeclaresNothing) {
    for (const WriteCase& c : reading_cases()) {
        SCOPED_TRACE(c.command);
        MixerRig rig;
        rig.open(small_song(), writes_project());
        const CommandSet::Command& command = command_named(rig, c.command);
        EXPECT_EQ(writes_identifier(writes_of(command.declaration)), "nothing");
        const Seen before = seen(rig.docs());
        rig.call(c.command, c.args);
        EXPECT_FALSE(moved(before, seen(rig.docs())));
    }
}

// Every command that may write the document (it takes it and answers no view) is run above or
// named among those whose write needs a rig of its own.
TEST(DeclaredWrites, EveryCommandThatMayWriteIsRun) {
    MixerRig rig;
    std::set<std::string> run(written_elsewhere());
    for (const WriteCase& c : write_cases()) run.insert(c.command);
    for (const WriteCase& c : reading_cases()) run.insert(c.command);
    for (std::size_t i = 0; i < rig.commands.size(); ++i) {
        const CommandSet::Command& command = rig.commands.at(i);
        if (command.declaration.answer == AnswerKind::DocumentView) continue;
        const auto& states = command.handler.states();
        const bool takes_document = std::any_of(states.begin(), states.end(), [](const StateNeed& s) {
            return s.type == std::type_index(typeid(Docs));
        });
        if (takes_document) {
            EXPECT_TRUE(run.count(std::string(command.declaration.name))) << command.declaration.name;
        }
    }
}

}  // namespace declared_writes_test
