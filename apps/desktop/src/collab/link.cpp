#include "collab/link.hpp"

#include "app/document_names.hpp"

#include <algorithm>
#include <set>

#include "ortle/collab/undo.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/shared_project.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/net/minisign.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/sharing/shared_takes.hpp"

namespace ortle::desktop {

namespace {

using collab::ProjectOp;
using core::shared::Path;
using core::shared::Step;

Step field(std::string name) { return Step{Step::Kind::Field, std::move(name)}; }
Step id_step(std::string id) { return Step{Step::Kind::Id, std::move(id)}; }

ProjectOp set_op(Path path, json::Value value) { return ProjectOp{ProjectOp::Set{std::move(path), std::move(value)}}; }

// The document's song replaced by a copy of the session's local song, its own history off.
void take_local_song(OpenDocument& d, const collab::SharedSession& session) {
    const UndoSnapshot before = snapshot_of(d);
    core::EditSession fresh = core::edit_session_from_song(session.local.song);
    core::set_history_enabled(fresh, false);
    fresh.revision = d.session.revision + 1;
    d.session = std::move(fresh);
    reconcile_tracks(d, before, {}, true);
}

CollabLink* link_of(OpenDocument& d) { return dynamic_cast<CollabLink*>(d.shared_session.get()); }

// Notes the set-up JSON of every shared track as the document holds it now.
void remember_setups(OpenDocument& d) {
    CollabLink* link = link_of(d);
    if (!link) return;
    const std::vector<std::string> ids = shared_track_ids(link->session().local_project);
    auto& known = link->known_setups();
    known.clear();
    for (std::size_t j = 0; j < ids.size() && j < d.project.tracks.size(); ++j)
        if (!ids[j].empty()) known.insert_or_assign(ids[j], json::to_value(d.project.tracks[j]));
}

// After the shared track list changed from `before` to `after`: the set-ups follow their tracks
// and take over the shared ones, and the arrangement follows the shared one.
void follow_shared_project(OpenDocument& d, const collab::SharedSession& session, const DocumentEngine& engine,
                           const std::vector<std::string>& before, const std::vector<std::string>& after) {
    realign_track_setups(d, before, after);
    apply_shared_track_setups(d, session);
    remember_setups(d);
    follow_shared_arrangement(d, session, engine.media_folder(d));
}

}  // namespace

base::Result<void> CollabLink::record_local_edit(const core::Edit& edit) {
    return collab::record_local_edit(session_, edit);
}

collab::RecordedEdits CollabLink::record_batch(std::span<const core::Edit> edits, bool joins_previous) {
    return collab::record_local_edits(session_, edits, joins_previous);
}

SharedBatch CollabLink::record_local_batch(std::span<const core::Edit> edits, bool joins_previous) {
    collab::RecordedEdits recorded = record_batch(edits, joins_previous);
    return SharedBatch{recorded.taken, std::move(recorded.refusal)};
}

std::vector<std::string> CollabLink::session_track_ids() const { return shared_track_ids(session_.local_project); }

base::Result<void> CollabLink::undo_own_change(OpenDocument& d) {
    // Set-up and arrangement changes not yet recorded are the user's too: they become pending
    // changes first, which the undo keeps (it takes back tab changes) and which are then sent,
    // instead of being overwritten when the document follows the session below.
    if (base::Result<void> recorded = record_track_setups(d); !recorded) return recorded;
    if (base::Result<void> recorded = record_arrangement(d, engine_->media_folder(d)); !recorded) return recorded;
    const std::vector<std::string> before = shared_track_ids(session_.local_project);
    if (base::Result<void> undone = collab::shared_undo(session_); !undone) return undone;
    const std::vector<std::string> after = shared_track_ids(session_.local_project);
    take_local_song(d, session_);
    follow_shared_project(d, session_, *engine_, before, after);
    return {};
}

collab::SharedSession* shared_session_of(OpenDocument& d) {
    auto* link = dynamic_cast<CollabLink*>(d.shared_session.get());
    return link ? &link->session() : nullptr;
}

void attach_session(OpenDocument& d, collab::SharedSession session, const DocumentEngine& engine) {
    d.shared_session = std::make_shared<CollabLink>(std::move(session), engine);
    remember_setups(d);
}

void take_shared_setups(OpenDocument& d) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return;
    apply_shared_track_setups(d, *session);
    remember_setups(d);
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Writes the four characters of each group of three bytes (the last group padded with "=").
// `out` has room for (size + 2) / 3 * 4 characters.
void encode_groups(std::span<const std::uint8_t> bytes, char* out) {
    const std::uint8_t* in = bytes.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, out += 4) {
        const std::uint32_t group = std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        out[0] = kAlphabet[(group >> 18) & 63];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = kAlphabet[(group >> 6) & 63];
        out[3] = kAlphabet[group & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        std::uint32_t group = std::uint32_t{in[i]} << 16;
        if (left == 2) group |= std::uint32_t{in[i + 1]} << 8;
        out[0] = kAlphabet[(group >> 18) & 63];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
    }
}

// Whether `text` is the Base64 of `bytes`, compared a piece at a time without encoding the
// whole state: an unchanged state costs no allocation.
bool is_base64_of(std::string_view text, std::span<const std::uint8_t> bytes) {
    if (text.size() != (bytes.size() + 2) / 3 * 4) return false;
    constexpr std::size_t kPiece = 3 * 1024;
    char buffer[kPiece / 3 * 4];
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        const std::span<const std::uint8_t> piece = bytes.subspan(at, std::min(kPiece, bytes.size() - at));
        encode_groups(piece, buffer);
        const std::size_t n = (piece.size() + 2) / 3 * 4;
        if (text.compare(at / 3 * 4, n, buffer, n) != 0) return false;
    }
    return true;
}

}  // namespace

std::string base64_text(std::span<const std::uint8_t> bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    encode_groups(bytes, out.data());
    return out;
}

std::vector<std::string> project_slot_keys(const project::Project& project) {
    std::set<std::string> keys;
    for (const project::PluginRef* ref : project::plugin_refs(project))
        if (ref->state) keys.insert(*ref->state);
    return {keys.begin(), keys.end()};
}

base::Result<void> record_track_setups(OpenDocument& d) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return {};
    const std::vector<std::string> ids = shared_track_ids(session->local_project);
    const json::Value* tracks = session->local_project.get("tracks");
    auto& known = link_of(d)->known_setups();
    // A track added here takes the id its change gave it before its set-up is compared: what
    // was known of its set-up under the number this copy gave it is known under that id.
    for (const RenamedSetup& renamed : name_added_track_setups(d, ids)) {
        const auto held = known.find(ids[renamed.track]);
        if (held == known.end()) continue;
        project::TrackSetup former = d.project.tracks[renamed.track];
        former.id = renamed.former_id;
        if (held->second == json::to_value(former)) held->second = json::to_value(d.project.tracks[renamed.track]);
    }
    std::vector<ProjectOp> ops;
    std::vector<std::pair<std::string, json::Value>> taken;
    const std::size_t n = std::min(ids.size(), d.project.tracks.size());
    for (std::size_t j = 0; j < n; ++j) {
        // A track without an id cannot be named in a change.
        if (ids[j].empty()) continue;
        json::Value setup = json::to_value(d.project.tracks[j]);
        const json::Value* shared = tracks->as_array()->at(j).get("setup");
        if (shared && *shared == setup) continue;
        // Unchanged since the document last followed the session: not the user's change (a
        // default set-up of a track another participant added, or one the shared value holds
        // in a form that does not read).
        if (const auto held = known.find(ids[j]); held != known.end() && held->second == setup) continue;
        // A track just added here has no shared set-up yet: its default one is no change.
        if (!shared && !known.contains(ids[j]) && d.project.tracks[j] == project::TrackSetup{.id = d.project.tracks[j].id}) {
            known.insert_or_assign(ids[j], std::move(setup));
            continue;
        }
        ops.push_back(set_op({field("tracks"), id_step(ids[j]), field("setup")}, setup));
        taken.emplace_back(ids[j], std::move(setup));
    }
    for (ProjectOp& op : ops)
        if (base::Result<void> recorded = collab::pending_changes(*session, {std::move(op)}); !recorded) return recorded;
    for (auto& [id, setup] : taken) known.insert_or_assign(std::move(id), std::move(setup));
    return {};
}

base::Result<void> record_arrangement(OpenDocument& d, const std::filesystem::path& media_folder) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return {};
    json::Value shared = project::content_address_takes(d.project.arrangement, media_folder, project::process_take_digests());
    const json::Value* held = session->local_project.get("arrangement");
    if (held && *held == shared) return {};
    return collab::pending_changes(*session, {set_op({field("arrangement")}, std::move(shared))});
}

base::Result<void> record_plugin_states(OpenDocument& d, const project::PluginStates& gathered) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return {};
    const std::vector<std::string> keys = project_slot_keys(d.project);
    const json::Value* plugins = session->local_project.get("plugins");
    if (!plugins || !plugins->is_object())
        if (base::Result<void> recorded = collab::pending_changes(*session, {set_op({field("plugins")}, json::Object{})});
            !recorded)
            return recorded;
    for (const std::string& key : keys) {
        const auto state = gathered.find(key);
        if (state == gathered.end() || state->second.size() > kMaxSharedPluginState) continue;
        const json::Value* held = session->local_project.get("plugins");
        const json::Value* current = held ? held->get(key) : nullptr;
        if (current && current->as_string() && is_base64_of(*current->as_string(), state->second)) continue;
        if (base::Result<void> recorded = collab::pending_changes(
                *session, {set_op({field("plugins"), field(key)}, json::Value(base64_text(state->second)))});
            !recorded)
            return recorded;
        d.project.plugin_states[key] = state->second;
    }
    return {};
}

std::vector<IncomingState> take_incoming_plugin_states(OpenDocument& d) {
    std::vector<IncomingState> changed;
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return changed;
    const json::Value* plugins = session->local_project.get("plugins");
    const json::Object* states = plugins ? plugins->as_object() : nullptr;
    if (!states) return changed;
    // A peer's state is fed to a plug-in's own parser: only slots this project uses, and only
    // states no longer than those this program shares, measured before anything is decoded.
    const std::vector<std::string> keys = project_slot_keys(d.project);
    for (const auto& [key, value] : *states) {
        if (!std::binary_search(keys.begin(), keys.end(), key)) continue;
        const std::string* text = value.as_string();
        if (!text || text->size() > kMaxSharedPluginStateText) continue;
        base::Result<std::string> decoded = net::decode_base64_strict(*text);
        if (!decoded || decoded->size() > kMaxSharedPluginState) continue;
        std::vector<std::uint8_t> state(decoded->begin(), decoded->end());
        std::optional<std::vector<std::uint8_t>> before;
        if (const auto held = d.project.plugin_states.find(key); held != d.project.plugin_states.end()) {
            if (held->second == state) continue;
            before = held->second;
        }
        d.project.plugin_states[key] = state;
        changed.push_back(IncomingState{key, std::move(state), std::move(before)});
    }
    return changed;
}

base::Result<void> apply_received_change(OpenDocument& d, const DocumentEngine& engine,
                                         const collab::Sequenced& sequenced) {
    if (base::Result<void> recorded = record_track_setups(d); !recorded) return recorded;
    if (base::Result<void> recorded = record_arrangement(d, engine.media_folder(d)); !recorded) return recorded;
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return base::fail("This song is not shared.");
    const std::vector<std::string> before = shared_track_ids(session->local_project);
    if (base::Result<void> applied = collab::apply_remote_change(*session, sequenced); !applied) return applied;
    const std::vector<std::string> after = shared_track_ids(session->local_project);
    take_local_song(d, *session);
    follow_shared_project(d, *session, engine, before, after);
    d.undo_stack.clear();
    d.redo_stack.clear();
    d.joinable = false;
    d.last_param_edit.reset();
    advance_change(d);
    return {};
}

void follow_session(OpenDocument& d, const DocumentEngine& engine, const std::vector<std::string>& ids_before) {
    collab::SharedSession* session = shared_session_of(d);
    if (!session) return;
    const std::vector<std::string> after = shared_track_ids(session->local_project);
    take_local_song(d, *session);
    follow_shared_project(d, *session, engine, ids_before, after);
    d.undo_stack.clear();
    d.redo_stack.clear();
    d.joinable = false;
    d.last_param_edit.reset();
    advance_change(d);
}

collab::SharedStatus status_of(const collab::SharedSession& session) { return collab::shared_status(session); }

}  // namespace ortle::desktop
