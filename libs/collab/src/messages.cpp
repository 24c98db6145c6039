/*
 * Converts changes, sequenced lists, snapshots and status to and from JSON, leaving the format
 * itself to the codecs of the types; reads report failure through their Result, which
 * describe_change relies on for its fallback.
 */
#include "ortle/collab/messages.hpp"

namespace ortle::collab {

std::string write_change_json(const Change& change) { return json::write_compact(change); }

base::Result<Change> read_change_json(const json::Value& value) { return json::read_value<Change>(value); }

base::Result<Change> read_change_text(std::string_view text) { return json::read_text<Change>(text); }

// The list is read as one value with one Result, so the caller gets either a full list or an
// error, not the entries read so far.
base::Result<std::vector<Sequenced>> read_sequenced_list(const json::Value& value) {
    return json::read_value<std::vector<Sequenced>>(value);
}

base::Result<std::vector<Sequenced>> read_sequenced_list_text(std::string_view text) {
    return json::read_text<std::vector<Sequenced>>(text);
}

base::Result<SnapshotData> deserialize_snapshot_data(const json::Value& value) {
    return json::read_value<SnapshotData>(value);
}

std::string write_shared_status(const SharedStatus& status) { return json::write_compact(status); }

std::string write_shared_snapshot(const SharedSnapshot& snapshot) { return json::write_compact(snapshot); }

}  // namespace ortle::collab

// The changes' codec, compiled here once for every program (messages.hpp).
ORTLE_JSON_COMPILE_CODEC(ortle::collab::Change)
ORTLE_JSON_COMPILE_CODEC(ortle::collab::Sequenced)
