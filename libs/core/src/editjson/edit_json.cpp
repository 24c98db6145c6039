/*
 * Reads and writes the JSON form of edits, from parsed values, buffered content or plain text.
 * Lists from all three sources pass through the same length-limited list reader, so one limit
 * holds everywhere. The decoders for single records share one helper that reads a variant's fields
 * once its name is already known. Failures come back as error results carrying the reader's
 * message.
 */
#include "ortle/core/editjson/edit_json.hpp"

#include <string>
#include <utility>

namespace ortle::core::editjson {

namespace {

using OpList = json::ListAtMost<max_list_items>;

// Shared by the value and buffered forms, which differ only in the reader type. The failure object
// is declared before the reader that reports into it, and its message is what the caller gets;
// records read before a failure are dropped with the list.
template <class Reader, class Node>
base::Result<std::vector<EditJson>> read_list(const Node& node) {
    json::ReadFailure failure;
    Reader reader(node, failure);
    std::vector<EditJson> ops;
    if (OpList::read(reader, ops)) return ops;
    return base::fail(failure.message);
}

// Reads the fields of one record from buffered content, with the expected text `what`
// ("struct variant EditJson::SetTempo") in its messages.
template <class T>
base::Result<T> read_fields(const json::Buffered& content, const std::string& what) {
    json::ReadFailure failure;
    json::BufferedReader reader(content, failure);
    T out{};
    // The text in `what` serves the messages, while T alone decides which fields are read, so a
    // caller has to keep the two in step.
    if (json::description<T>().read_as(reader, out, what)) return out;
    return base::fail(failure.message);
}

}  // namespace

// The name comes from the same description that the codec uses, so it matches the name in the
// JSON.
std::string_view op_name(const EditJson& op) { return json::description<EditJson>().name_of(op); }

base::Result<EditJson> read_edit_json(const json::Value& value) { return json::read_value<EditJson>(value); }

base::Result<EditJson> read_edit_json(const json::Buffered& content) { return json::read_buffered<EditJson>(content); }

base::Result<std::vector<EditJson>> read_edit_json_list(const json::Value& value) {
    return read_list<json::ValueReader>(value);
}

base::Result<std::vector<EditJson>> read_edit_json_list(const json::Buffered& content) {
    return read_list<json::BufferedReader>(content);
}

base::Result<std::vector<EditJson>> read_edit_json_list_text(std::string_view text) {
    json::ReadFailure failure;
    json::TextReader reader(text, failure);
    std::vector<EditJson> ops;
    // A complete list is not enough: the text must also end there, so further content after the
    // closing bracket is an error.
    if (OpList::read(reader, ops) && reader.end()) return ops;
    // Called on the failure path only, and before the message is taken from the reader.
    reader.fix_position();
    return base::fail(reader.message());
}

std::string edit_json_text(const EditJson& op) { return json::write_compact(op); }

json::Value edit_json_value(const EditJson& op) { return json::to_value(op); }

// This and the similar decoders below expect just the fields of the variant, without the object
// that names it.
base::Result<SetTrackProps> decode_edit_json_set_track_props(const json::Buffered& content) {
    return read_fields<SetTrackProps>(content, "struct variant EditJson::SetTrackProps");
}
base::Result<SetSongInfo> decode_edit_json_set_song_info(const json::Buffered& content) {
    return read_fields<SetSongInfo>(content, "struct variant EditJson::SetSongInfo");
}
base::Result<SetTempo> decode_edit_json_set_tempo(const json::Buffered& content) {
    return read_fields<SetTempo>(content, "struct variant EditJson::SetTempo");
}
base::Result<SetTimeRegion> decode_edit_json_set_time_region(const json::Buffered& content) {
    return read_fields<SetTimeRegion>(content, "struct variant EditJson::SetTimeRegion");
}
base::Result<RemoveTimeRegion> decode_edit_json_remove_time_region(const json::Buffered& content) {
    return read_fields<RemoveTimeRegion>(content, "struct variant EditJson::RemoveTimeRegion");
}
base::Result<ShiftBarLines> decode_edit_json_shift_bar_lines(const json::Buffered& content) {
    return read_fields<ShiftBarLines>(content, "struct variant EditJson::ShiftBarLines");
}
base::Result<RecreateBarLines> decode_edit_json_recreate_bar_lines(const json::Buffered& content) {
    return read_fields<RecreateBarLines>(content, "struct variant EditJson::RecreateBarLines");
}
// Reads a whole value through its own codec, so there is no variant text to pass.
base::Result<TrackPropsJson> decode_track_props_json(const json::Buffered& value) {
    return json::read_buffered<TrackPropsJson>(value);
}
// Reads a complete kind, including which variant it is; the two decoders below start from the
// fields of a variant already chosen.
base::Result<KindJson> decode_kind_json(const json::Buffered& value) { return json::read_buffered<KindJson>(value); }
base::Result<kind_json::Guitar> decode_kind_json_guitar(const json::Buffered& content) {
    return read_fields<kind_json::Guitar>(content, "struct variant KindJson::Guitar");
}
base::Result<kind_json::Bass> decode_kind_json_bass(const json::Buffered& content) {
    return read_fields<kind_json::Bass>(content, "struct variant KindJson::Bass");
}

}  // namespace ortle::core::editjson
