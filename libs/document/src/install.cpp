/*
 * Builds the record of an open document, turns its project into the per-track lists the audio
 * engine takes, and swaps the record in under Docs. A record starts in new_document_state, which
 * settles ids and revisions; install_document then loads the engine from it and takes the Docs
 * lock just for the swap. Later edits reach the engine through the push functions. The per-track
 * lists share one numbering, tab tracks first and MIDI tracks after, so MIDI track k sits at the
 * song's track count plus k. The engine's push counter tells an installation that another push
 * finished meanwhile.
 */
#include "ortle/document/install.hpp"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/rows.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/songfiles/song_imports.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

// Ids of records, 1, 2, 3 … in the order records are made, for the life of the process.
std::atomic<std::uint64_t> next_doc_id{1};

// Effect ids of one chain: an empty or repeated id becomes the first free "fx-{n}", counting on
// from the last one given.
void dedupe_effect_ids(project::EffectChain& chain) {
    // All holders of a repeated id are renewed, the first one too, and ids about to be replaced
    // still count as taken. With the ids fx-1, fx-1 and an empty one, all three are renewed, fx-1
    // is skipped, and the chain ends up with fx-2, fx-3 and fx-4. An id that occurs once stays as
    // it is.
    std::unordered_map<std::string, std::size_t> counts;
    for (const project::EffectSpec& e : chain) ++counts[e.id];
    std::vector<bool> renew(chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) renew[i] = chain[i].id.empty() || counts[chain[i].id] >= 2;
    std::unordered_set<std::string> present;
    for (const auto& [id, count] : counts) present.insert(id);
    std::uint64_t n = 1;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (!renew[i]) continue;
        std::string id = base::fill("fx-{}", n++);
        while (present.count(id) != 0) id = base::fill("fx-{}", n++);
        present.insert(id);
        chain[i].id = std::move(id);
    }
}

std::uint8_t at_most_127(std::uint8_t v) { return std::min<std::uint8_t>(v, 127); }

// Volume and pan are tested for presence, so a volume of 0 counts as set and gets an entry.
bool mix_sets_anything(const project::Mix& mix) { return mix.volume || mix.pan || mix.mute || mix.solo; }

// The track number is held at 65535 and the volume at 127, so a stored volume of 200 becomes 127.
// volume_without goes through the same limit. Without a pan in the mix, the entry keeps its own
// default.
MixEntry mix_entry(std::size_t track, const project::Mix& mix, std::uint8_t volume_without) {
    MixEntry e;
    e.track = static_cast<std::uint16_t>(std::min<std::size_t>(track, UINT16_MAX));
    e.mute = mix.mute;
    e.solo = mix.solo;
    e.volume = at_most_127(mix.volume.value_or(volume_without));
    if (mix.pan) e.pan = at_most_127(*mix.pan);
    return e;
}

// Overwrites what the project stores in the state passed in, and lets the other fields through
// unchanged. The loop is cleared first, or a project without one would inherit the loop already
// there.
PracticeState practice_from_project(PracticeState state, const project::Project& project, const core::Song& song) {
    const project::Practice& p = project.practice;
    state.speed = p.speed;
    state.loop.reset();
    if (p.loop_range) {
        // The project counts the loop in spaces and the state in ticks: a range of 4 to 8 becomes
        // 4 and 8 times ticks_per_space.
        state.loop = std::pair(p.loop_range->first * static_cast<double>(project::ticks_per_space),
                               p.loop_range->second * static_cast<double>(project::ticks_per_space));
    }
    state.metronome = p.metronome;
    state.metronome_volume = p.metronome_volume;
    state.count_in_bars = p.count_in_bars;
    state.ignore_repeats = p.ignore_repeats;
    state.mixes = project_mix_entries(project, song);
    return state;
}

}  // namespace

OpenDocument new_document_state(core::EditSession session, std::optional<std::string> path,
                                std::vector<std::string> warnings, project::Project project) {
    project::resize_track_setups(project, session.song.tracks.size());
    project::apply_note_velocities(session, project);
    core::set_history_enabled(session, false);

    OpenDocument d;
    // Compared while session still holds its value, as the next step moves it away. A mark of 0
    // matches the starting change of 0, so a session at its saved revision opens with nothing to
    // save; any other gets kNeverSavedChange.
    d.saved_change = session.revision == session.saved_revision ? 0 : kNeverSavedChange;
    d.session = std::move(session);
    d.project = std::move(project);
    d.warnings = std::move(warnings);
    d.path = std::move(path);
    d.change = 0;
    d.next_change = 1;
    // Relaxed order is enough: the atomic add alone makes the ids unique, and no other data is
    // published through it.
    d.doc_id = next_doc_id.fetch_add(1, std::memory_order_relaxed);
    bump_parts(d);
    dedupe_ids(d);
    // Each track's revision and shared copy, so that the first edit copies only its own track.
    renew_all_tracks(d);
    share_tracks(d);
    return d;
}

// Each chain is handled alone, so an effect id may occur in two chains but not twice in one. Slot
// keys are assigned last, once the effect ids are final.
void dedupe_ids(OpenDocument& d) {
    project::Project& p = d.project;
    project::Arrangement& arr = p.arrangement;
    for (project::TrackSetup& s : p.tracks) dedupe_effect_ids(s.effects);
    for (project::AudioTrack& t : arr.audio_tracks) dedupe_effect_ids(t.effects);
    for (project::Bus& b : arr.buses) dedupe_effect_ids(b.effects);
    for (project::MidiTrack& t : arr.midi_tracks) dedupe_effect_ids(t.effects);
    dedupe_effect_ids(arr.master.effects);
    assign_slot_keys(p);
}

void name_plugin_states(project::Project& p) { assign_slot_keys(p); }

std::vector<project::EffectChain> track_chain_list(const project::Project& project) {
    std::vector<project::EffectChain> chains;
    chains.reserve(project.tracks.size() + project.arrangement.midi_tracks.size());
    for (const project::TrackSetup& s : project.tracks) chains.push_back(s.effects);
    for (const project::MidiTrack& t : project.arrangement.midi_tracks) chains.push_back(t.effects);
    return chains;
}

// The context carries a hash of the title in place of its text, so songs can be told apart without
// being named. Trimming and lower-casing come first, so titles that differ just in case or outer
// spaces give the same digits.
std::string song_crash_context(const core::Song& song) {
    const std::string title =
        base::is_valid_utf8(song.title) ? song.title : base::decode_utf8_lossy(song.title);
    const std::string key = base::to_lower_case(base::trim_white_space(title));
    std::uint32_t hash = 0x84222325u;
    for (const char c : key) {
        // Without the cast, a byte above 127 could be sign-extended from a negative char and flip
        // the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x1b3u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08" PRIx32, hash);
    return base::fill("{} ({} tracks)", std::string_view(hex, 8), song.tracks.size());
}

// Adds each capo to its track's transposition, leaving the document's own song unchanged. With no
// capo set, the result refers to song itself and nothing is copied; otherwise it refers to
// storage. Both must therefore outlive the returned reference.
const core::Song& engine_song(const core::Song& song, const std::vector<project::TrackSetup>& setups,
                              std::optional<core::Song>& storage) {
    const bool any_capo =
        std::any_of(setups.begin(), setups.end(), [](const project::TrackSetup& s) { return s.capo != 0; });
    if (!any_capo) return song;
    storage = song;
    for (std::size_t i = 0; i < storage->tracks.size() && i < setups.size(); ++i) {
        core::SongTrack& track = storage->tracks[i];
        if (core::is_drum_track(track)) continue;
        // Added as int and held at 127 to fit the signed byte: a transposition of 126 with a capo
        // of 3 makes 129, which is stored as 127.
        track.transpose = static_cast<std::int8_t>(std::min<int>(track.transpose + int{setups[i].capo}, 127));
    }
    return *storage;
}

core::Song engine_song_copy(const core::Song& song, const std::vector<project::TrackSetup>& setups) {
    std::optional<core::Song> storage;
    const core::Song& s = engine_song(song, setups, storage);
    return storage ? std::move(*storage) : s;
}

// MIDI tracks are listed all together or not at all. With four song tracks and two MIDI tracks, no
// MIDI automation gives four lists; automation on just one of the two gives six, with the MIDI
// lists at 4 and 5.
AutomationLists automation_lists(const project::Project& project, std::size_t song_tracks) {
    AutomationLists lists;
    const std::vector<project::MidiTrack>& midi = project.arrangement.midi_tracks;
    const bool midi_automation =
        std::any_of(midi.begin(), midi.end(), [](const project::MidiTrack& t) { return !t.automation.empty(); });
    lists.reserve(song_tracks + (midi_automation ? midi.size() : 0));
    for (std::size_t i = 0; i < song_tracks; ++i) {
        // A song track without a set-up still gets an empty list; leaving it out would shift later
        // lists onto the wrong track.
        if (i < project.tracks.size()) lists.push_back(track_automation(project.tracks[i].automation, project.tracks[i].effects));
        else lists.emplace_back();
    }
    if (midi_automation)
        for (const project::MidiTrack& t : midi) lists.push_back(track_automation(t.automation, t.effects));
    return lists;
}

// Unlike in automation_lists, the MIDI tracks are listed in every case. The level is the gain of
// the track's group, looked up by track id; a song track without a set-up gets 0.
std::vector<float> track_levels(const project::Project& project, std::size_t song_tracks) {
    const std::vector<project::TrackGroup>& groups = project.arrangement.groups;
    std::vector<float> levels;
    levels.reserve(song_tracks + project.arrangement.midi_tracks.size());
    for (std::size_t i = 0; i < song_tracks; ++i)
        levels.push_back(i < project.tracks.size() ? project::group_gain_of(groups, project.tracks[i].id) : 0.0f);
    for (const project::MidiTrack& t : project.arrangement.midi_tracks)
        levels.push_back(project::group_gain_of(groups, t.id));
    return levels;
}

std::vector<MixEntry> project_mix_entries(const project::Project& project, const core::Song& song) {
    // A track whose mix sets nothing gets no entry (the mixer then holds none for it, which is
    // what saving reads back as that same empty mix). A mix without a volume plays at the song
    // track's own volume; a MIDI track's at 100.
    std::vector<MixEntry> entries;
    const std::size_t tabs = song.tracks.size();
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const project::Mix& mix = project.tracks[i].mix;
        if (!mix_sets_anything(mix)) continue;
        const std::uint8_t own = i < tabs ? song.tracks[i].volume : 100;
        entries.push_back(mix_entry(i, mix, own));
    }
    const std::vector<project::MidiTrack>& midi = project.arrangement.midi_tracks;
    // MIDI numbers count on from the song's tracks, not from the set-ups: with three song tracks,
    // the second MIDI track's entry is for track 4.
    for (std::size_t i = 0; i < midi.size(); ++i)
        if (mix_sets_anything(midi[i].mix)) entries.push_back(mix_entry(tabs + i, midi[i].mix, 100));
    return entries;
}

// Gives every MIDI track an entry, even one whose mix sets nothing, where project_mix_entries
// would leave it out.
std::vector<MixEntry> midi_track_mix_entries(const project::Project& project, std::size_t song_tracks) {
    std::vector<MixEntry> entries;
    const std::vector<project::MidiTrack>& midi = project.arrangement.midi_tracks;
    entries.reserve(midi.size());
    for (std::size_t k = 0; k < midi.size(); ++k) {
        const project::Mix& mix = midi[k].mix;
        entries.push_back(MixEntry{base::saturate_cast<std::uint16_t>(song_tracks + k), mix.mute, mix.solo,
                                   std::min<std::uint8_t>(mix.volume.value_or(100), 127), std::nullopt});
    }
    return entries;
}

std::vector<project::SoundSource> resolve_track_sources(const OpenDocument& d, const DocumentEngine& engine,
                                                        std::vector<std::string>& warnings) {
    return resolve_track_sources(d, d.project, engine, warnings);
}

std::vector<project::SoundSource> resolve_track_sources(const OpenDocument& d, const project::Project& p,
                                                        const DocumentEngine& engine, std::vector<std::string>& warnings) {
    const std::filesystem::path folder = engine.media_folder(d);
    std::vector<project::SoundSource> sources;
    sources.reserve(p.tracks.size() + p.arrangement.midi_tracks.size());
    // sources.size() is read before the new source is added, so it is the number of the track
    // being resolved: after three set-ups, the first MIDI track gets 3.
    for (const project::TrackSetup& s : p.tracks)
        sources.push_back(resolve_engine_source(folder, sources.size(), s.source, warnings));
    for (const project::MidiTrack& t : p.arrangement.midi_tracks)
        sources.push_back(resolve_engine_source(folder, sources.size(), t.source, warnings));
    return sources;
}

std::vector<std::string> push_routing_to_engine(const OpenDocument& d, DocumentEngine& engine) {
    std::vector<project::Routing> routings;
    routings.reserve(d.project.tracks.size() + d.project.arrangement.midi_tracks.size());
    for (const project::TrackSetup& s : d.project.tracks) routings.push_back(s.routing);
    for (const project::MidiTrack& t : d.project.arrangement.midi_tracks) routings.push_back(t.routing);
    return engine.audio().input_monitoring_plan(project::track_setup_ids(d.project), routings, engine.media_folder(d),
                                                d.project.arrangement);
}

// Sends the whole open document again. The song with capos applied goes to reload_song alone; the
// MIDI conversion and the session state get the document's own song. Warnings from sources, chains
// and routing are discarded here.
void sync_song_to_engine(OpenDocument& d, DocumentEngine& engine) {
    DocumentAudio& audio = engine.audio();
    const project::Project& p = d.project;
    const std::size_t song_tracks = d.song().tracks.size();
    audio.store_polymeters(p.arrangement.polymeters);
    std::optional<core::Song> copy;
    const core::Song& song = engine_song(d.song(), p.tracks, copy);
    const AutomationLists automation = automation_lists(p, song_tracks);
    const MidiSongData midi = project::midi_tracks_to_song(p.arrangement.midi_tracks, d.song());
    audio.reload_song(song, automation, midi, song_revisions(d));
    audio.set_track_levels(track_levels(p, song_tracks));
    std::vector<std::string> dropped;
    (void)audio.push_sound_sources(resolve_track_sources(d, engine, dropped));
    (void)audio.push_track_chain(track_chain_list(p));
    (void)push_routing_to_engine(d, engine);
    audio.push_session_state(d.song(), p, engine.media_folder(d));
    engine.slots().release_unused_slots(project_plugin_keys(p));

    std::optional<std::vector<LiveMidiEffect>> live;
    // The live track uses the shared numbering: with four song tracks, live track 5 is
    // midi_tracks[1]. The lower bound is tested first because the unsigned subtraction would wrap
    // round for a tab track.
    if (const std::optional<std::size_t> track = audio.live_midi_track();
        track && *track >= song_tracks && *track - song_tracks < p.arrangement.midi_tracks.size()) {
        std::vector<LiveMidiEffect> chain = live_midi_effects(p.arrangement.midi_tracks[*track - song_tracks].midi_effects);
        if (!chain.empty()) live = std::move(chain);
    }
    audio.set_live_midi_effects(std::move(live));
    // Counted at the end, because install_document compares this counter: counted at the start, a
    // push already running when the installation read it could finish unnoticed.
    engine.count_push();
}

DocumentView push_song_to_engine(OpenDocument& d, DocumentEngine& engine) {
    sync_song_to_engine(d, engine);
    return document_view(d, engine.catalogue());
}

// A lighter push that leaves the song, automation, levels and live MIDI effects in the engine as
// they are. It is counted too, since it can also put the previous document's processors back
// during an installation.
DocumentView push_processors_to_engine(OpenDocument& d, DocumentEngine& engine) {
    DocumentAudio& audio = engine.audio();
    std::vector<std::string> dropped;
    (void)audio.push_sound_sources(resolve_track_sources(d, engine, dropped));
    (void)audio.push_track_chain(track_chain_list(d.project));
    (void)push_routing_to_engine(d, engine);
    engine.slots().release_unused_slots(project_plugin_keys(d.project));
    engine.count_push();
    return document_view(d, engine.catalogue());
}

DocumentView install_document(Docs& docs, OpenDocument record, InstallOptions options) {
    // One installation at a time; pushes of the open document go on meanwhile and are counted.
    const std::unique_lock install = docs.lock_install();
    DocumentEngine& engine = docs.engine();
    DocumentAudio& audio = engine.audio();
    const std::uint64_t pushes_before = engine.pushes();

    engine.crash().set_crash_context("song", song_crash_context(record.song()));
    // Plugin references and saved states reach the slots before the chains that use those plugins
    // are pushed further down.
    engine.slots().update_plugin_refs(record.project);
    engine.slots().hand_over_saved_states(record.project.plugin_states);
    // Refers into record, so it must not be used once record has been moved into Docs.
    const project::Project& p = record.project;
    const std::size_t song_tracks = record.song().tracks.size();
    {
        std::optional<core::Song> copy;
        const core::Song& song = engine_song(record.song(), p.tracks, copy);
        const AutomationLists automation = automation_lists(p, song_tracks);
        const MidiSongData midi = project::midi_tracks_to_song(p.arrangement.midi_tracks, record.song());
        audio.load_new_song(song, automation, midi, song_revisions(record));
    }
    audio.set_track_levels(track_levels(p, song_tracks));
    std::vector<std::string> warnings;
    std::vector<project::SoundSource> sources = resolve_track_sources(record, engine, warnings);
    for (std::string& w : audio.push_sound_sources(sources)) warnings.push_back(std::move(w));
    for (std::string& w : audio.push_track_chain(track_chain_list(p))) warnings.push_back(std::move(w));
    for (std::string& w : push_routing_to_engine(record, engine)) warnings.push_back(std::move(w));
    if (options.apply_practice)
        audio.restore_practice_state(practice_from_project(audio.track_mix_snapshot(), p, record.song()));
    for (std::string& w : warnings) record.warnings.push_back(std::move(w));
    if (options.never_saved) record.saved_change = kNeverSavedChange;
    // Taken once the record's warnings and saved mark are final, and before the move below empties
    // record.
    DocumentView view = document_view(record, engine.catalogue());
    if (options.song_value) view.song_value = song_value_text(record, engine.catalogue());

    Docs::Slot dropped;  // the previous record, freed after Docs is released
    // The install lock is already held here, so code that needs both has to take them in this
    // order or risk a deadlock. Declared after dropped, the guard is destroyed before it.
    auto guard = docs.lock();
    dropped = std::move(*guard);
    guard->emplace(std::move(record));
    docs.clear_poison();
    OpenDocument& installed = **guard;
    // A push of the previous document that ended after these engine steps began may have left
    // the audio side on that document (or stopped this one's slots): send this one again.
    if (engine.pushes() != pushes_before) sync_song_to_engine(installed, engine);
    docs.emit_document_changed(installed);
    return view;
}

}  // namespace ortle::document
