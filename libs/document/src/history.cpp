/*
 * Keeps the undo and redo stacks and brings the engine in line after each step. Edits push a
 * snapshot of the state before them and advance the change number; a restore swaps the current
 * state with the top of a stack and takes back that snapshot's number. Pairs of change numbers
 * tell whether a step altered only effect values, which can be sent one by one, or crossed a
 * plug-in preset load, whose state must be put back. In a shared song, undo goes through the
 * session link instead of the stacks.
 */
#include "ortle/document/history.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/effect_params.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

// Equal apart from the parameter maps and bypass flags.
bool same_but_values(const project::EffectSpec& a, const project::EffectSpec& b) {
    // Comparing whole copies with the value fields blanked means that any other field, including
    // one added later, counts as a difference and leads to a full push.
    project::EffectSpec x = a;
    project::EffectSpec y = b;
    x.params.clear();
    y.params.clear();
    x.bypass = y.bypass = false;
    return x == y;
}

bool is_room_of_convolution(const project::EffectSpec& effect, std::string_view param) {
    return effect.kind == "reverb.convolution" && param == "room";
}

// The values that take the document from the chains before a restore to those after it, or
// none when a full push is needed.
std::optional<std::vector<ParamRestore>> params_between(const std::vector<OwnedChain>& before,
                                                        const std::vector<OwnedChain>& after,
                                                        std::span<const EffectInfo> catalogue) {
    // Chains and effects are compared by position, so an added, removed or reordered one gives
    // none and the caller pushes the whole song.
    if (before.size() != after.size()) return std::nullopt;
    std::vector<ParamRestore> items;
    for (std::size_t c = 0; c < after.size(); ++c) {
        const OwnedChain& was = before[c];
        const OwnedChain& now = after[c];
        if (was.chain != now.chain || was.effects.size() != now.effects.size()) return std::nullopt;
        for (std::size_t e = 0; e < now.effects.size(); ++e) {
            const project::EffectSpec& restored = now.effects[e];
            const project::EffectSpec& other = was.effects[e];
            if (restored == other) continue;
            if (!same_but_values(restored, other)) return std::nullopt;
            // Values that differ are sent as they are after the restore: a gain of 0.5 before and
            // 0.8 after gives one item with 0.8.
            for (const auto& [name, value] : restored.params) {
                const auto it = other.params.find(name);
                if (it != other.params.end() && it->second == value) continue;
                if (is_room_of_convolution(restored, name)) return std::nullopt;
                items.push_back({now.chain, e, std::pair(name, value)});
            }
            // A parameter that was set before but is absent after the restore has to go back to
            // its default. Leaving it out would let the engine keep the old value, and without a
            // known default only a full push will do.
            for (const auto& [name, value] : other.params) {
                if (restored.params.count(name) != 0) continue;
                if (is_room_of_convolution(restored, name)) return std::nullopt;
                const std::optional<float> fallback = catalogue_default(catalogue, restored.kind, name);
                if (!fallback) return std::nullopt;
                items.push_back({now.chain, e, std::pair(name, *fallback)});
            }
            if (restored.bypass != other.bypass) {
                // A bypass change on the master chain is not sent as a single value; it takes the
                // full push.
                if (std::holds_alternative<MasterChain>(now.chain)) return std::nullopt;
                items.push_back({now.chain, e, restored.bypass});
            }
        }
    }
    return items;
}

void send_params(OpenDocument& d, DocumentEngine& engine, const std::vector<ParamRestore>& items) {
    DocumentAudio& audio = engine.audio();
    bool audio_sent = false;
    for (const ParamRestore& item : items) {
        if (const auto* param = std::get_if<std::pair<std::string, float>>(&item.value))
            audio.push_effect_param(item.chain, item.effect, param->first, param->second);
        else audio.push_effect_bypass(item.chain, item.effect, std::get<bool>(item.value));
        audio_sent = audio_sent || std::holds_alternative<AudioChain>(item.chain);
    }
    // An audio track's rigs carry its chain's values as well.
    if (audio_sent) audio.push_audio_track_chain(d.project.arrangement);
    engine.count_push();
}

// The plug-in state to put back when the restore from `from` to `to` crossed a preset load.
const PluginStateChange* crossed_preset_load(const OpenDocument& d, std::uint64_t from, std::uint64_t to,
                                             const std::vector<std::uint8_t>** state) {
    // Searched from the newest entry. For a load that took change 7 to 8, an undo asks for 8 to 7
    // and gets the state before it, while a redo asks for 7 to 8 and gets the state after it.
    for (auto it = d.plugin_state_history.rbegin(); it != d.plugin_state_history.rend(); ++it) {
        if (it->to_change == from && it->from_change == to) {
            *state = &it->state_before;
            return &*it;
        }
        if (it->from_change == from && it->to_change == to) {
            *state = &it->state_after;
            return &*it;
        }
    }
    return nullptr;
}

// Whether two lists of set-ups agree in what the arrangement's reply reads of them: each one's id
// (its lane) and routing.
bool same_lanes_and_routing(const std::vector<project::TrackSetup>& a, const std::vector<project::TrackSetup>& b) {
    // The four-iterator form also compares lengths, so an added or removed set-up counts as a
    // difference.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const project::TrackSetup& x, const project::TrackSetup& y) {
        return x.id == y.id && x.routing == y.routing;
    });
}

}  // namespace

// Moves the revisions of the parts a change moved, against the document as it was before it:
// the arrangement (which the project, the arrangement and the session are read from), the
// set-ups (the project and the session; the arrangement only through their ids and routing), or
// the song's length (which the session's rows follow).
void bump_changed_parts(OpenDocument& d, const UndoSnapshot& before) {
    // The document must already hold the new state. The tests run from the widest effect to the
    // narrowest, and a change that meets none of them moves no revision here.
    const bool setups = d.project.tracks != before.snap_setups;
    if (d.project.arrangement != before.snap_arrangement ||
        (setups && !same_lanes_and_routing(d.project.tracks, before.snap_setups)))
        bump_parts(d);
    else if (setups)
        bump_parts(d, DocPart::Project | DocPart::Session);
    else if (core::song_space_count(d.song()) != core::song_space_count(before.snap_song))
        bump_parts(d, static_cast<std::uint8_t>(DocPart::Session));
}

void push_undo(OpenDocument& d, UndoSnapshot snapshot) {
    // Must come before the snapshot is moved onto the stack, as it is compared with the document
    // here.
    bump_changed_parts(d, snapshot);
    // A full stack is cut to one below the limit from its oldest end, so the push brings it to
    // exactly kMaxHistory. Clearing the redo steps afterwards is needed because they start from a
    // state the new edit has left.
    if (d.undo_stack.size() >= kMaxHistory) d.undo_stack.erase(d.undo_stack.begin(), d.undo_stack.end() - (kMaxHistory - 1));
    d.undo_stack.push_back(std::move(snapshot));
    d.redo_stack.clear();
}

// A document at its saved change refuses to join; otherwise one undo would jump past the saved
// state. The stack must also hold a step to join.
bool edit_joins_previous_step(const OpenDocument& d, bool merge) {
    return merge && d.joinable && d.change != d.saved_change && !d.undo_stack.empty();
}

// When joining, the snapshot is used only for comparison and then dropped. The step on the stack
// keeps the state from before the first edit, so one undo takes back the whole run.
void record_edit_step(OpenDocument& d, bool merge, UndoSnapshot before) {
    if (edit_joins_previous_step(d, merge)) {
        bump_changed_parts(d, before);
        d.redo_stack.clear();
    } else {
        push_undo(d, std::move(before));
    }
    advance_change(d);
    d.joinable = true;
}

// For changes that stand alone: nothing joins them, and the next edit does not join onto them
// either.
void record_undoable_change(OpenDocument& d, UndoSnapshot before) {
    push_undo(d, std::move(before));
    advance_change(d);
    d.joinable = false;
}

// The plug-in's settings are not part of the snapshot, so the undo step holds a document that
// looks the same and serves to mark the place. The pair of change numbers stored with both states
// is what later links a restore to this load.
void record_plugin_state_change(OpenDocument& d, std::string slot_key, std::vector<std::uint8_t> state_before,
                                std::vector<std::uint8_t> state_after) {
    d.joinable = false;
    // Read before advance_change, so the entry spans the step: with the document at 7 and the next
    // number 8, it stores 7 and 8.
    const std::uint64_t old = d.change;
    push_undo(d, snapshot_of(d));
    advance_change(d);
    if (d.plugin_state_history.size() >= kMaxHistory)
        d.plugin_state_history.erase(d.plugin_state_history.begin(),
                                     d.plugin_state_history.end() - (kMaxHistory - 1));
    d.plugin_state_history.push_back(
        PluginStateChange{std::move(slot_key), std::move(state_before), std::move(state_after), old, d.change});
}

// Returns copies, so a list taken before a restore stays valid while the document's chains are
// replaced. The order is fixed because params_between matches two such lists by position.
std::vector<OwnedChain> collect_effect_chains(const OpenDocument& d) {
    std::vector<OwnedChain> chains;
    const project::Arrangement& arr = d.project.arrangement;
    chains.reserve(d.project.tracks.size() + arr.audio_tracks.size() + arr.midi_tracks.size() + 1);
    for (const project::TrackSetup& s : d.project.tracks) chains.push_back({TabChain{s.id}, s.effects});
    for (const project::AudioTrack& t : arr.audio_tracks) chains.push_back({AudioChain{t.id}, t.effects});
    for (const project::MidiTrack& t : arr.midi_tracks) chains.push_back({MidiChain{t.id}, t.effects});
    chains.push_back({MasterChain{}, arr.master.effects});
    return chains;
}

// Returns what the engine needs afterwards: nothing, a few parameter values, or a full push. The
// caller moves the part revisions and talks to the engine.
RestoreOutcome restore_snapshot(OpenDocument& d, bool redo, std::span<const EffectInfo> catalogue) {
    std::vector<OwnedChain> chains_before = collect_effect_chains(d);
    const std::uint64_t c0 = d.change;
    // These two are reset even when the stack turns out to be empty, so a later edit does not join
    // one made before the undo request.
    d.joinable = false;
    d.last_param_edit.reset();

    std::vector<UndoSnapshot>& source = redo ? d.redo_stack : d.undo_stack;
    std::vector<UndoSnapshot>& other = redo ? d.undo_stack : d.redo_stack;
    if (source.empty()) return NothingToRestore{};

    UndoSnapshot restored = std::move(source.back());
    source.pop_back();
    // The current state goes to the other stack: its tracks shared (only those changed since the
    // last step are copied), its set-ups and arrangement moved out, as the stored ones replace
    // them at once; of the stored tracks only those that differ from the current ones are copied.
    UndoSnapshot current = song_step(d, std::move(d.project.tracks), std::move(d.project.arrangement));
    d.project.tracks = std::move(restored.snap_setups);
    d.project.arrangement = std::move(restored.snap_arrangement);
    // The stored number comes back instead of a new one being drawn, so undoing to the saved state
    // makes change equal to saved_change again.
    d.change = restored.snap_change;
    restore_song(d, restored);
    other.push_back(std::move(current));
    // The restored set-ups are fitted to the restored song, so this has to follow restore_song.
    project::resize_track_setups(d.project, d.song().tracks.size());

    // Transitions are looked up with the earlier change first. Undoing from 8 to 7 and redoing
    // from 7 to 8 both ask for the pair 7 and 8.
    const ChangeTransition wanted = redo ? ChangeTransition{c0, d.change} : ChangeTransition{d.change, c0};
    if (std::find(d.param_changes.begin(), d.param_changes.end(), wanted) == d.param_changes.end()) return Restored{};
    std::optional<std::vector<ParamRestore>> items = params_between(chains_before, collect_effect_chains(d), catalogue);
    // A listed transition may still hold a difference that cannot be sent as a value, and then the
    // full push is used as well.
    if (!items) return Restored{};
    return ParamsOnly{std::move(*items)};
}

std::string plugin_restore_warning(std::string_view slot_key, std::string_view error) {
    return base::fill("Could not put back the plug-in settings in {}: {}", slot_key, error);
}

// change_before is the number from before the restore, while the document already has the restored
// one; together they identify a preset load. If there was nothing to restore, the engine is sent
// nothing and only the view is built.
DocumentView restore_plugin_states(OpenDocument& d, DocumentEngine& engine, std::uint64_t change_before,
                                   const RestoreOutcome& outcome) {
    if (const auto* params = std::get_if<ParamsOnly>(&outcome)) {
        send_params(d, engine, params->items);
    } else if (std::holds_alternative<Restored>(outcome)) {
        const std::vector<std::uint8_t>* state = nullptr;
        // The state is put back before the song is pushed. A refusal does not undo the restore:
        // the document keeps its restored form and the user gets a warning.
        if (const PluginStateChange* hit = crossed_preset_load(d, change_before, d.change, &state)) {
            const std::string key = hit->slot_key;
            base::Result<void> sent = engine.slots().set_plugin_state(key, *state);
            if (!sent) {
                std::fprintf(stderr, "%s\n",
                             base::fill("Tunvale: putting back plugin settings in {}: {}", key, sent.error()).c_str());
                // The plug-in keeps its newer state while the document shows the older one: say so
                // where the user sees it, once per slot and reason.
                std::string warning = plugin_restore_warning(key, sent.error());
                if (std::find(d.warnings.begin(), d.warnings.end(), warning) == d.warnings.end())
                    d.warnings.push_back(std::move(warning));
            }
        }
        return push_song_to_engine(d, engine);
    }
    return document_view(d, engine.catalogue());
}

// Keeps each set-up with its track when tracks are added, removed or reordered. With ids a, b, c
// before and c, a, x after, the result is the set-ups of c and a and a fresh one, and that of b is
// dropped. ids_before must list the tracks in the order of the current set-ups.
void realign_track_setups(OpenDocument& d, std::span<const std::string> ids_before,
                          std::span<const std::string> ids_after) {
    const std::size_t song_tracks = d.song().tracks.size();
    if (std::equal(ids_before.begin(), ids_before.end(), ids_after.begin(), ids_after.end())) {
        project::resize_track_setups(d.project, song_tracks);
        return;
    }
    std::vector<project::TrackSetup>& current = d.project.tracks;
    // The positions of each id among the set-ups there are, in order.
    std::unordered_map<std::string_view, std::deque<std::size_t>> positions;
    // Stops at the shorter list, so an id without a set-up gets no position and later receives a
    // fresh one.
    for (std::size_t i = 0; i < ids_before.size() && i < current.size(); ++i) positions[ids_before[i]].push_back(i);
    std::vector<project::TrackSetup> realigned;
    realigned.reserve(ids_after.size());
    for (const std::string& id : ids_after) {
        const auto it = positions.find(id);
        if (it == positions.end() || it->second.empty()) {
            realigned.emplace_back();
            continue;
        }
        // The position is taken off its queue once used, so no set-up is moved from twice.
        // Repeated ids are matched in order, the first with the first.
        realigned.push_back(std::move(current[it->second.front()]));
        it->second.pop_front();
    }
    current = std::move(realigned);
    project::resize_track_setups(d.project, song_tracks);
}

base::Result<DocumentView> undo(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        DocumentEngine& engine = docs.engine();
        if (d.shared_session) {
            // A copy of the shared pointer keeps the link alive for the whole call, even if the
            // document lets go of its own.
            const std::shared_ptr<SharedSessionLink> link = d.shared_session;
            // Taken before the link changes the document, because reconcile_tracks needs the
            // earlier state to work from.
            const UndoSnapshot before = snapshot_of(d);
            base::Result<void> undone = link->undo_own_change(d);
            if (!undone) return base::fail(std::move(undone).error());
            reconcile_tracks(d, before, {}, true);
            // This undo is a new change with its own number, not a return to an older one, and the
            // local stacks are not popped.
            advance_change(d);
            bump_parts(d);
            return push_song_to_engine(d, engine);
        }
        const std::uint64_t before = d.change;
        const RestoreOutcome outcome = restore_snapshot(d, false, engine.catalogue());
        // With an empty stack the number stays the same, so no revision moves and readers need not
        // fetch anything again.
        if (d.change != before) bump_parts(d);
        return restore_plugin_states(d, engine, before, outcome);
    });
}

base::Result<DocumentView> redo(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        // Refused before anything is touched, so the document and its redo stack stay as they are.
        if (d.shared_session) return base::fail("Redo is not available in a shared song yet.");
        DocumentEngine& engine = docs.engine();
        const std::uint64_t before = d.change;
        // The same path as undo with the stacks swapped: the current state goes onto the undo
        // stack, so the redone step can be undone again.
        const RestoreOutcome outcome = restore_snapshot(d, true, engine.catalogue());
        if (d.change != before) bump_parts(d);
        return restore_plugin_states(d, engine, before, outcome);
    });
}

}  // namespace ortle::document
