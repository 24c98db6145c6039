/*
 * Sets up documents for tests and drives them through a Docs whose audio side, plug-in slots,
 * crash lines and events are fakes. A song and a project become a record, the record is installed,
 * and later edits run on that open document under its guard. The sample projects share ids such as
 * "b-1" and "fx-d", so a send, a bus and an effect from different builders refer to each other.
 */
#include "document_rig.hpp"

#include <utility>

#include "ortle/core/edit/session.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "song_builder.hpp"

namespace ortle::document::testing {

void RecordingDocumentEvents::document_changed(const DocumentChanged& change) const {
    std::lock_guard lock(mutex_);
    changes_.push_back(change);
}

// Hands out a copy made under the lock, so a test can walk it while further changes arrive.
std::vector<DocumentChanged> RecordingDocumentEvents::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

void RecordingDocumentEvents::clear() {
    std::lock_guard lock(mutex_);
    changes_.clear();
}

DocumentView open_song(Docs& docs, core::Song song, project::Project project, std::optional<std::string> path,
                       InstallOptions options) {
    OpenDocument record =
        new_document_state(core::edit_session_from_song(std::move(song)), std::move(path), {}, std::move(project));
    return install_document(docs, std::move(record), options);
}

base::Result<DocumentView> edit_song(Docs& docs, const std::vector<core::Edit>& edits, bool merge) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        // The snapshot must come before the edits: reconcile_tracks compares against the state
        // before them, and record_edit_step then takes it over, which is why it is moved only
        // there.
        UndoSnapshot before = snapshot_of(d);
        // A refusal leaves here, before an undo step is recorded or the engine hears of the song.
        if (auto applied = core::session_apply_edits(d.session, edits); !applied) return base::fail(applied.error());
        reconcile_tracks(d, before, edits);
        record_edit_step(d, merge, std::move(before));
        return push_song_to_engine(d, docs.engine());
    });
}

void mark_document_saved(Docs& docs) {
    auto guard = docs.lock();
    OpenDocument& d = **guard;
    d.saved_change = d.change;
    d.touched = false;
}

// `docs` is the last member, so the fakes handed to it are built before it and destroyed after it.
// The lambda reads `catalogue` at each call, so a test may fill it after the rig is built; it
// holds `this`, which stays valid because the rig cannot be copied.
DocumentRig::DocumentRig()
    : docs(DocumentEngine::Parts{audio, slots, crash, [this] { return catalogue; }, kUnsavedAudio}) {
    docs.set_events(&events);
}

core::Edit fret_edit(std::uint64_t space, std::uint8_t fret, std::uint64_t track) {
    return core::Edit::SetNote{track, space, 0, core::NoteValue::Fret{fret}};
}

project::EffectSpec effect(std::string id, std::string kind, std::map<std::string, float> params, bool bypass) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = std::move(kind);
    e.params = std::move(params);
    e.bypass = bypass;
    return e;
}

project::EffectSpec plugin_effect(std::string id, std::optional<std::string> key) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = "plugin";
    e.plugin = project::PluginRef{"vst3", "/usr/lib/vst3/Comp.vst3", "cid", "Comp", "Maker", std::move(key)};
    return e;
}

core::Song small_song() {
    core::testing::SongBuilder b;
    b.bars(3, 16).bars(1, 12).bars(1, 16).guitar().guitar().track(core::InstrumentKind::Drums{});
    b.time_pairs(0, 4, 7, 2, 3);
    b.fret(0, 0, 0, 3).fret(1, 20, 2, 5).fret(1, 40, 1, 7);
    return b.build();
}

project::Project small_project() {
    project::Project p;
    // Counting starts at 1, so the set-up at index 0 has the id "t-1".
    for (int i = 1; i <= 3; ++i) p.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(i)});
    return p;
}

// Each list is assigned, not appended to, so audio tracks, MIDI tracks, buses and master effects
// already in `p` are replaced.
void add_chain_owners(project::Project& p, project::EffectSpec audio, project::EffectSpec midi,
                      project::EffectSpec bus, project::EffectSpec master) {
    project::AudioTrack audio_track;
    audio_track.id = "a-1";
    audio_track.effects = {std::move(audio)};
    p.arrangement.audio_tracks = {std::move(audio_track)};
    project::MidiTrack midi_track;
    midi_track.id = "m-1";
    midi_track.effects = {std::move(midi)};
    p.arrangement.midi_tracks = {std::move(midi_track)};
    project::Bus drums;
    drums.id = "b-1";
    drums.name = "Drums";
    drums.effects = {std::move(bus)};
    p.arrangement.buses = {std::move(drums)};
    p.arrangement.master.effects = {std::move(master)};
}

project::Project lanes_project() {
    project::Project p = small_project();
    p.tracks[0].effects = {effect("fx-d", "delay")};
    project::BusSend send;
    // Must equal the id add_chain_owners gives its bus.
    send.bus = "b-1";
    p.tracks[0].routing.sends = {send};
    // The same effect id stands in all five chains, so only the chain's owner tells one "fx-d"
    // from another.
    add_chain_owners(p, effect("fx-d", "delay"), effect("fx-d", "delay"), effect("fx-d", "delay"),
                     effect("fx-d", "delay"));
    return p;
}

std::vector<EffectInfo> delay_catalogue() {
    ParamSpec mix;
    mix.id = "mix";
    mix.max = 1;
    EffectInfo delay;
    delay.kind = "delay";
    delay.name = "Delay";
    delay.params = {mix};
    return {delay};
}

std::string error_of(const base::Result<DocumentView>& r) { return r ? std::string("ok") : r.error(); }

project::Project project_of(DocumentRig& f) {
    // The lambda returns by value, so the project is copied while `with` still holds the lock.
    return f.with([](OpenDocument& d) { return d.project; });
}

}  // namespace ortle::document::testing
