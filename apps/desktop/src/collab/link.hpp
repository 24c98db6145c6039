#pragma once
// The open document's shared session: the collaboration engine's session record behind the
// document's link, with the document-side rules that carry changes between the two — the
// project-side changes (track set-ups, plug-in states, the arrangement) recorded as pending
// changes, the Hub's sequenced changes taken into the document, and shared undo.
// Everything here runs with Docs held.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/collab/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::desktop {

// The longest plug-in state that is shared, and the longest Base64 text that can hold one.
inline constexpr std::size_t kMaxSharedPluginState = 163840;
inline constexpr std::size_t kMaxSharedPluginStateText = (kMaxSharedPluginState + 2) / 3 * 4;

class CollabLink final : public SharedSessionLink {
public:
    // `engine` gives the media folder the shared arrangement's takes are found in; it outlives
    // every document.
    CollabLink(collab::SharedSession session, const DocumentEngine& engine)
        : session_(std::move(session)), engine_(&engine) {}

    collab::SharedSession& session() { return session_; }
    const collab::SharedSession& session() const { return session_; }

    base::Result<void> undo_own_change(OpenDocument& document) override;
    base::Result<void> record_local_edit(const core::Edit& edit) override;
    // The edits of one batch as one change (see ortle/document/local_batch.hpp).
    collab::RecordedEdits record_batch(std::span<const core::Edit> edits, bool joins_previous);
    // The batch as one change of the session (joined to the unsent change of the step before
    // when `joins_previous`).
    SharedBatch record_local_batch(std::span<const core::Edit> edits, bool joins_previous) override;
    const core::Song& session_song() const override { return session_.local.song; }
    std::vector<std::string> session_track_ids() const override;

    // The set-up JSON of each shared track as this document last took it from the session or
    // handed it over, by track id. A set-up is a change of the user's only when it differs
    // from this: a track whose shared entry holds no set-up (one another participant added)
    // gets a default set-up here without that default being shared over anyone's set-up.
    std::map<std::string, json::Value, std::less<>>& known_setups() { return known_setups_; }

private:
    collab::SharedSession session_;
    const DocumentEngine* engine_;
    std::map<std::string, json::Value, std::less<>> known_setups_;
};

// The document's shared session, or nullptr when it is not shared.
collab::SharedSession* shared_session_of(OpenDocument& document);

// Attaches a new session to the document, replacing any it had.
void attach_session(OpenDocument& document, collab::SharedSession session, const DocumentEngine& engine);

// The document takes the set-ups its session's local project holds (a join), and they count as
// what it last took from the session: only the user's later changes of them are shared.
void take_shared_setups(OpenDocument& document);

// Standard Base64 with "=" padding.
std::string base64_text(std::span<const std::uint8_t> bytes);

// The plug-in slot keys the project's effect chains and instruments use, in byte order.
std::vector<std::string> project_slot_keys(const project::Project& project);

// Records every track set-up that differs from the local project's as a pending change of its
// own, in track order. Nothing when the song is not shared.
base::Result<void> record_track_setups(OpenDocument& document);

// Records the arrangement's shared form as a pending change when it differs from the local
// project's. Nothing when the song is not shared.
base::Result<void> record_arrangement(OpenDocument& document, const std::filesystem::path& media_folder);

// Records each gathered plug-in state of a slot the project uses (at most
// kMaxSharedPluginState bytes) that differs from the local project's as a pending change of
// its own, in key order, and keeps it in the project's plug-in states.
base::Result<void> record_plugin_states(OpenDocument& document, const project::PluginStates& gathered);

// A plug-in state that came with the shared project, and what the project held under its key
// before.
struct IncomingState {
    std::string key;
    std::vector<std::uint8_t> state;
    std::optional<std::vector<std::uint8_t>> before;
};

// The states of the local project's "plugins" that the document's project does not hold yet,
// now kept there, in key order. Only keys of slots the project uses count, and only Base64
// texts that hold at most kMaxSharedPluginState bytes (the length checked before decoding).
std::vector<IncomingState> take_incoming_plugin_states(OpenDocument& document);

// After the session's local copy changed without a received change (a refused change taken
// out): the document's song becomes the local song, the set-ups realign from the shared track
// ids the local project had before (`ids_before`) and take over the shared ones with the
// arrangement, the history is emptied and the document counts as changed, so that the view, a
// save and the next edit see what the session holds.
void follow_session(OpenDocument& document, const DocumentEngine& engine, const std::vector<std::string>& ids_before);

// Takes one sequenced change into the document: the user's own project changes recorded first,
// the change applied to the session, the song replaced by the session's local song in a fresh
// edit session, the set-ups reordered after the shared track ids and taken over with the
// arrangement, undo and redo emptied and a new change id. The first failure's sentence; the
// pending changes recorded before it stay.
base::Result<void> apply_received_change(OpenDocument& document, const DocumentEngine& engine,
                                         const collab::Sequenced& sequenced);

// The session's status reply.
collab::SharedStatus status_of(const collab::SharedSession& session);

}  // namespace ortle::desktop
