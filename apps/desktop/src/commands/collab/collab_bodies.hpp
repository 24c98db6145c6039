#pragma once
// The bodies of the shared-session commands, over the managed states they take. Each body that
// takes Docs runs inside the document frame: "No song is open." without a song, the stamp taken
// before and after, `document-changed` when it moved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "collab/plugin_gate.hpp"
#include "hub/hub_state.hpp"
#include "ortle/collab/messages.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

base::Result<collab::SharedStatus> collab_attach(Docs& docs, std::string me, std::uint64_t seq, std::uint64_t next_n);
base::Result<DocumentView> collab_join(Docs& docs, std::string me, std::uint64_t next_n, std::uint64_t snapshot_seq,
                                       collab::SnapshotData snapshot, std::vector<collab::Sequenced> changes);
base::Result<DocumentView> collab_receive(Docs& docs, std::uint64_t seq, const json::Value& change);
base::Result<std::optional<collab::Change>> collab_outgoing(Docs& docs, PluginStateGate& gate);
base::Result<collab::SharedStatus> collab_status(Docs& docs);
base::Result<collab::SharedStatus> collab_acked(Docs& docs, std::uint64_t n, std::uint64_t seq);
base::Result<collab::SharedStatus> collab_refused(Docs& docs, std::uint64_t n);
base::Result<collab::SharedStatus> collab_next_n(Docs& docs, std::uint64_t n);
base::Result<collab::SharedSnapshot> collab_snapshot(Docs& docs);
base::Result<std::vector<std::string>> collab_take_dropped(Docs& docs);
base::Result<void> collab_detach(Docs& docs);
// Runs on a blocking worker: Docs is held only while the project is copied and while the audio
// set-up is pushed again.
base::Result<std::uint64_t> collab_sync_audio(const App& app, Hub& hub, Docs& docs, const std::string& project_id);

}  // namespace ortle::desktop
