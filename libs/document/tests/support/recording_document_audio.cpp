/*
 * Answers the document's audio calls without any sound: each call becomes one short text in a
 * list, and the last song, sources, live chain and practice state are kept as copies. What a test
 * sets beforehand is what the calls return, and it stays set until it is set again. One mutex
 * guards all of this. It is not recursive and record() takes it itself, so methods that also touch
 * a stored value record first and lock afterwards. The text and the value are then stored in two
 * steps, except in song_call, which does both under one lock.
 */
#include "recording_document_audio.hpp"

#include <variant>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"

namespace ortle::document::testing {

namespace {

// The separator goes before each item but the first, so three items give "a,b,c", one gives "a"
// and an empty list gives an empty text.
template <class T, class F>
std::string joined(const std::vector<T>& items, F&& text, const char* separator = ",") {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += text(items[i]);
    }
    return out;
}

std::string number(double v) { return base::display_f64(v); }

std::string chain_text(const ChainRef& chain) {
    // std::visit needs an overload for every kind of chain, so a new kind without one stops the
    // build instead of being recorded under a wrong name.
    struct Text {
        std::string operator()(const TabChain& c) const { return "tab " + c.id; }
        std::string operator()(const AudioChain& c) const { return "audio " + c.id; }
        std::string operator()(const MidiChain& c) const { return "midi " + c.id; }
        std::string operator()(const BusChain& c) const { return "bus " + c.id; }
        std::string operator()(const MasterChain&) const { return "master"; }
    };
    return std::visit(Text{}, chain);
}

// Pads are joined with "+" because the caller joins whole sources with ",": a sample and a two-pad
// kit read "sample:a.wav,kit:b.wav+c.wav". A plug-in is told by its state key, and one without a
// key gives just "plugin:".
std::string source_text(const project::SoundSource& s) {
    if (const auto* sample = std::get_if<project::Sample>(&s)) return "sample:" + sample->file;
    if (const auto* kit = std::get_if<project::Kit>(&s))
        return "kit:" + joined(kit->pads, [](const project::KitPad& p) { return p.file; }, "+");
    if (const auto* plugin = std::get_if<project::Plugin>(&s)) return "plugin:" + plugin->plugin.state.value_or("");
    if (std::holds_alternative<project::BuiltIn>(s)) return "builtIn";
    return "other";
}

// The last return takes whatever the three tests leave, so a new kind of effect needs its own test
// here or it is recorded as an arpeggiator.
std::string live_text(const LiveMidiEffect& e) {
    if (std::holds_alternative<LiveChord>(e)) return "chord";
    if (std::holds_alternative<LiveScale>(e)) return "scale";
    if (std::holds_alternative<LiveVelocity>(e)) return "velocity";
    return "arpeggiator";
}

}  // namespace

void RecordingAudio::set_warnings(std::vector<std::string> sources, std::vector<std::string> chains,
                                  std::vector<std::string> routing) {
    const std::lock_guard lock(mutex_);
    source_warnings_ = std::move(sources);
    chain_warnings_ = std::move(chains);
    routing_warnings_ = std::move(routing);
}

void RecordingAudio::set_live_midi_track(std::optional<std::size_t> track) {
    const std::lock_guard lock(mutex_);
    live_track_ = track;
}

void RecordingAudio::set_practice(PracticeState state) {
    const std::lock_guard lock(mutex_);
    practice_ = std::move(state);
}

void RecordingAudio::on_load_new_song(std::function<void()> hook) {
    const std::lock_guard lock(mutex_);
    load_hook_ = std::move(hook);
}

std::vector<std::string> RecordingAudio::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

// Keeps the text before the first bracket: "store_polymeters(2)" becomes "store_polymeters".
// calls() does the locking and returns a copy, so no lock may be taken here around it.
// DocumentRig::song_pushes compares these names, so renaming an operation's text changes its
// count.
std::vector<std::string> RecordingAudio::names() const {
    std::vector<std::string> out;
    for (const std::string& c : calls()) out.push_back(c.substr(0, c.find('(')));
    return out;
}

// Empties only the list of texts; the last song, sources and other kept values remain.
void RecordingAudio::clear_calls() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
}

std::optional<core::Song> RecordingAudio::last_song() const {
    const std::lock_guard lock(mutex_);
    return song_;
}

AutomationLists RecordingAudio::last_automation() const {
    const std::lock_guard lock(mutex_);
    return automation_;
}

MidiSongData RecordingAudio::last_midi() const {
    const std::lock_guard lock(mutex_);
    return midi_;
}

std::vector<project::SoundSource> RecordingAudio::last_sources() const {
    const std::lock_guard lock(mutex_);
    return sources_;
}

// Empty both before the first set_live_midi_effects and after one that passed no chain; calls()
// tells the two apart.
std::optional<std::vector<LiveMidiEffect>> RecordingAudio::last_live_chain() const {
    const std::lock_guard lock(mutex_);
    return live_chain_;
}

PracticeState RecordingAudio::practice() const {
    const std::lock_guard lock(mutex_);
    return practice_;
}

// Takes the lock itself, so a caller must not hold mutex_.
void RecordingAudio::record(std::string call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

// Shared by both song loads. With transposes 0 and -2, automation lists of 3 and 0 points and one
// MIDI track "Lead" on channel 1, the text is "reload_song(transpose 0,-2; automation 3,0; midi
// Lead@1)". It is built before the lock, and then text and copies are stored together, so a reader
// that sees the call also finds its song.
void RecordingAudio::song_call(const char* name, const core::Song& song, const AutomationLists& automation,
                               const MidiSongData& midi) {
    const std::string text = base::fill(
        "{}(transpose {}; automation {}; midi {})", name,
        joined(song.tracks, [](const core::SongTrack& t) { return std::to_string(int{t.transpose}); }),
        joined(automation, [](const std::vector<EngineAutomationPoint>& l) { return std::to_string(l.size()); }),
        joined(midi, [](const project::MidiPlaybackTrack& t) {
            return base::fill("{}@{}", t.name, int{t.channel});
        }));
    const std::lock_guard lock(mutex_);
    calls_.push_back(text);
    song_ = song;
    automation_ = automation;
    midi_ = midi;
}

void RecordingAudio::load_new_song(const core::Song& song, const AutomationLists& automation,
                                   const MidiSongData& midi, const SongRevisions&) {
    song_call("load_new_song", song, automation, midi);
    std::function<void()> hook;
    {
        // The hook is copied under the lock and run after it is released, so it may call this
        // object's own methods, such as calls() or on_load_new_song, without locking the mutex
        // twice. The song is already stored by then.
        const std::lock_guard lock(mutex_);
        hook = load_hook_;
    }
    if (hook) hook();
}

void RecordingAudio::reload_song(const core::Song& song, const AutomationLists& automation, const MidiSongData& midi,
                                 const SongRevisions&) {
    song_call("reload_song", song, automation, midi);
}

void RecordingAudio::store_polymeters(const std::vector<project::Polymeter>& regions) {
    record(base::fill("store_polymeters({})", regions.size()));
}

void RecordingAudio::set_track_levels(const std::vector<float>& levels) {
    record(base::fill("set_track_levels({})", joined(levels, [](float v) { return number(v); })));
}

// The warnings are returned whatever the sources are, and the same ones come back on every call.
std::vector<std::string> RecordingAudio::push_sound_sources(const std::vector<project::SoundSource>& sources) {
    record(base::fill("push_sound_sources({})", joined(sources, source_text)));
    const std::lock_guard lock(mutex_);
    sources_ = sources;
    return source_warnings_;
}

std::vector<std::string> RecordingAudio::push_track_chain(const std::vector<project::EffectChain>& chains) {
    record(base::fill("push_track_chain({})",
                      joined(chains, [](const project::EffectChain& c) { return std::to_string(c.size()); })));
    const std::lock_guard lock(mutex_);
    return chain_warnings_;
}

void RecordingAudio::push_effect_param(const ChainRef& chain, std::size_t effect, const std::string& name,
                                       float value) {
    record(base::fill("push_effect_param({},{},{},{})", chain_text(chain), effect, name, number(value)));
}

// `effect` is the position in the chain, so the third effect of a bus gives
// "push_effect_bypass(bus b-1,2,true)".
void RecordingAudio::push_effect_bypass(const ChainRef& chain, std::size_t effect, bool bypass) {
    record(base::fill("push_effect_bypass({},{},{})", chain_text(chain), effect, bypass ? "true" : "false"));
}

// Only the number of audio tracks is recorded; their effects do not show in the text.
void RecordingAudio::push_audio_track_chain(const project::Arrangement& arrangement) {
    record(base::fill("push_audio_track_chain({})", arrangement.audio_tracks.size()));
}

// Set-up ids are written out but routings only counted, for example
// "input_monitoring_plan(t-1,t-2; 2; /media)". The arrangement leaves no trace.
std::vector<std::string> RecordingAudio::input_monitoring_plan(const std::vector<std::string>& setup_ids,
                                                               const std::vector<project::Routing>& routings,
                                                               const std::filesystem::path& media_folder,
                                                               const project::Arrangement&) {
    record(base::fill("input_monitoring_plan({}; {}; {})", joined(setup_ids, [](const std::string& s) { return s; }),
                      routings.size(), media_folder.string()));
    const std::lock_guard lock(mutex_);
    return routing_warnings_;
}

void RecordingAudio::push_session_state(const core::Song&, const project::Project&, const std::filesystem::path&) {
    record("push_session_state()");
}

std::optional<std::size_t> RecordingAudio::live_midi_track() {
    record("live_midi_track()");
    const std::lock_guard lock(mutex_);
    return live_track_;
}

void RecordingAudio::set_live_midi_effects(std::optional<std::vector<LiveMidiEffect>> chain) {
    // No chain gives "none", while a chain without effects gives empty brackets. The text has to
    // be made before the chain is moved away below.
    record(base::fill("set_live_midi_effects({})", chain ? joined(*chain, live_text) : std::string("none")));
    const std::lock_guard lock(mutex_);
    live_chain_ = std::move(chain);
}

PracticeState RecordingAudio::track_mix_snapshot() {
    record("track_mix_snapshot()");
    const std::lock_guard lock(mutex_);
    return practice_;
}

// The restored state replaces the one set by set_practice, so the next track_mix_snapshot returns
// it.
void RecordingAudio::restore_practice_state(const PracticeState& state) {
    record(base::fill("restore_practice_state({} mixes)", state.mixes.size()));
    const std::lock_guard lock(mutex_);
    practice_ = state;
}

}  // namespace ortle::document::testing
