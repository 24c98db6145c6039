/*
 * Frames the JSON messages exchanged with a plug-in host, one per line. Requests are plain JSON
 * lines, while replies carry a prefix, so that find_reply can pick them out among other output.
 * LineSplitter cuts incoming bytes into lines: call feed, then next until it gives none, and
 * finish once the input has ended.
 */
#include "ortle/plughost/protocol/lines.hpp"

#include <algorithm>

#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {

std::string request_line(const json::Value& request) { return json::write_compact(request) + "\n"; }

std::string reply_line(const json::Value& reply) {
    // The leading newline ends any text left unfinished on the current line; if there was none,
    // the reader just sees an empty line and finds no reply in it.
    std::string line = "\n";
    line += reply_prefix;
    line += json::write_compact(reply);
    line += '\n';
    return line;
}

std::optional<json::Value> find_reply(std::string_view line) {
    const std::string text = base::decode_utf8_lossy(line);
    // The prefix may stand anywhere in the line and what comes before it is ignored, but
    // everything after it must parse as JSON.
    const auto at = text.find(reply_prefix);
    if (at == std::string::npos) return std::nullopt;
    auto value = json::parse_text(std::string_view(text).substr(at + reply_prefix.size()));
    if (!value) return std::nullopt;
    return std::move(*value);
}

base::Result<json::Object> reply_outcome(const json::Value& reply) {
    const json::Value* ok = reply.get("ok");
    // Only the boolean true is success; a missing or non-boolean `ok` is a refusal, as false is.
    if (ok != nullptr && ok->as_bool() != nullptr && *ok->as_bool()) return *reply.as_object();
    const json::Value* error = reply.get("error");
    if (error != nullptr && error->as_string() != nullptr) return base::fail(*error->as_string());
    return base::fail("The plugin host refused.");
}

void LineSplitter::feed(std::span<const std::uint8_t> bytes) {
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::string> LineSplitter::next() {
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    base::ByteCursor cursor(std::span<const std::uint8_t>(data, pending_.size()), scanned_);
    const auto rest = cursor.rest();
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{'\n'});
    if (end == rest.end()) {
        // Remembers that these bytes hold no newline, so a long line arriving in pieces is not
        // searched again from its start.
        scanned_ = pending_.size();
        return std::nullopt;
    }
    // The position found is relative to `rest`. With "ab" already searched and "c\nd" added, it is
    // 2 + 1 = 3: the line is "abc" and "d" stays pending.
    const std::size_t length = scanned_ + static_cast<std::size_t>(end - rest.begin());
    std::string line = pending_.substr(0, length);
    pending_.erase(0, length + 1);
    scanned_ = 0;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> LineSplitter::finish() {
    // Whole lines still waiting come first, so call this until it gives none.
    if (auto line = next()) return line;
    if (pending_.empty()) return std::nullopt;
    std::string line = std::move(pending_);
    pending_.clear();
    scanned_ = 0;
    if (line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace ortle::plughost
