#pragma once
// The messages of a shared session: a participant's change (`Change`, named by its
// `ChangeId`, holding operations, core/shared/op_json.hpp), a change with its place in the
// agreed order (`Sequenced`), the starting copy of a shared song (`SnapshotData`) and the two
// replies that describe the shared state (`SharedStatus`, `SharedSnapshot`).
//
// Writers emit compact JSON in the declared key orders. Readers take keys in any order, skip
// unknown keys, refuse a key given twice (on the text path, which sees repeats) and a missing
// required one, and take numbers only as exact integers of their width. A reader stops at the
// first problem and returns its reason; nothing partly read survives. Callers put their own
// sentence in front of the reason.

#include "ortle/base/result.hpp"
#include "ortle/core/shared/op_json.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/record/compiled.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortle::collab {

using core::shared::Op;

// Who made a change and the author's own running number of it.
struct ChangeId {
    std::string author;
    std::uint64_t n = 0;
    bool operator==(const ChangeId&) const = default;
};

// One participant's change: the operations in the order they apply, made against the state
// that holds every sequenced change up to `base`.
struct Change {
    ChangeId id;
    std::uint64_t base = 0;
    std::vector<Op> ops;
    bool operator==(const Change&) const = default;
};

// A change with the Hub's sequence number.
struct Sequenced {
    std::uint64_t seq = 0;
    Change change;
    bool operator==(const Sequenced&) const = default;
};

// The starting copy of a shared song: the song file's bytes in standard Base64 (padded), and
// the shared project document as any JSON value (null included).
struct SnapshotData {
    std::string song;
    json::Value project;
    bool operator==(const SnapshotData&) const = default;
};

// The shared state as the status commands report it; `checksum` is a 64-bit value in decimal.
struct SharedStatus {
    std::uint64_t seq = 0;
    std::uint64_t pending = 0;
    std::string checksum;
    std::uint64_t dropped = 0;
    bool operator==(const SharedStatus&) const = default;
};

// The confirmed state as the snapshot command hands it out.
struct SharedSnapshot {
    std::uint64_t seq = 0;
    std::string checksum;
    std::string song;
    json::Value project;
    bool operator==(const SharedSnapshot&) const = default;
};

inline auto describe_json(json::Tag<ChangeId>) {
    return json::record<ChangeId>("ChangeId", json::field("author", &ChangeId::author),
                                  json::field("n", &ChangeId::n));
}
inline auto describe_json(json::Tag<Change>) {
    return json::record<Change>("Change", json::field("id", &Change::id), json::field("base", &Change::base),
                                json::field("ops", &Change::ops));
}
inline auto describe_json(json::Tag<Sequenced>) {
    return json::record<Sequenced>("Sequenced", json::field("seq", &Sequenced::seq),
                                   json::field("change", &Sequenced::change));
}
inline auto describe_json(json::Tag<SnapshotData>) {
    return json::record<SnapshotData>("SnapshotData", json::field("song", &SnapshotData::song),
                                      json::field("project", &SnapshotData::project));
}
inline auto describe_json(json::Tag<SharedStatus>) {
    return json::record<SharedStatus>("SharedStatus", json::field("seq", &SharedStatus::seq),
                                      json::field("pending", &SharedStatus::pending),
                                      json::field("checksum", &SharedStatus::checksum),
                                      json::field("dropped", &SharedStatus::dropped));
}
inline auto describe_json(json::Tag<SharedSnapshot>) {
    return json::record<SharedSnapshot>("SharedSnapshot", json::field("seq", &SharedSnapshot::seq),
                                        json::field("checksum", &SharedSnapshot::checksum),
                                        json::field("song", &SharedSnapshot::song),
                                        json::field("project", &SharedSnapshot::project));
}

// The compact JSON text of one change.
std::string write_change_json(const Change& change);
// A change from a parsed JSON value, or the reason it cannot be read.
base::Result<Change> read_change_json(const json::Value& value);
// A change from JSON text (repeated keys refused), or the reason with its position.
base::Result<Change> read_change_text(std::string_view text);
// The sequenced changes of a JSON array, or the reason of the first that cannot be read.
base::Result<std::vector<Sequenced>> read_sequenced_list(const json::Value& value);
// The same from JSON text.
base::Result<std::vector<Sequenced>> read_sequenced_list_text(std::string_view text);
// A shared song's starting copy from a parsed JSON value, or the reason.
base::Result<SnapshotData> deserialize_snapshot_data(const json::Value& value);
// The compact JSON texts of the two replies.
std::string write_shared_status(const SharedStatus& status);
std::string write_shared_snapshot(const SharedSnapshot& snapshot);

}  // namespace ortle::collab

// A change and its sequenced form are read and written by every part of shared editing: their
// codec is compiled in messages.cpp.
ORTLE_JSON_COMPILED_ONCE(ortle::collab::Change)
ORTLE_JSON_COMPILED_ONCE(ortle::collab::Sequenced)
