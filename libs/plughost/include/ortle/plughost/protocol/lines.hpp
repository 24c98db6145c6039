#pragma once
// The two line forms between the desktop program and a serving host. A request line is the
// request object in compact JSON and "\n". A reply line is "\n", the prefix 0x01 "ORPH ", the
// reply object in compact JSON (keys in ascending byte order, floats in their shortest
// round-trip form) and "\n": the leading line break puts the prefix at the start of a line even
// after plug-in output without one, and only lines holding the prefix are replies.
// The protocol as a whole (modes, operations, the exchange file) is libs/plughost/PROTOCOL.md.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

inline constexpr std::string_view reply_prefix = "\x01ORPH ";

// The request line of a request object.
std::string request_line(const json::Value& request);

// The reply line of a reply object.
std::string reply_line(const json::Value& reply);

// The reply a line of the host's standard output carries: the text after the first prefix
// anywhere in the line (read as UTF-8 with invalid sequences replaced), which must be exactly one
// JSON value with nothing but white space after it; none for a line without a prefix or with
// anything else after it.
std::optional<json::Value> find_reply(std::string_view line);

// A reply as the desktop takes it: the object when its "ok" is true; else its "error" text, or
// "The plugin host refused." when it has none.
base::Result<json::Object> reply_outcome(const json::Value& reply);

// Splits a byte stream into request lines: each ends at 0x0A, which is removed together with one
// 0x0D right before it; a last line without 0x0A counts once the stream has ended.
class LineSplitter {
public:
    // Adds bytes read from the stream.
    void feed(std::span<const std::uint8_t> bytes);
    // The next complete line, or none until more bytes come.
    std::optional<std::string> next();
    // After the end of the stream: what is left as a last line, or none when nothing is.
    std::optional<std::string> finish();

private:
    std::string pending_;
    std::size_t scanned_ = 0;  // bytes of pending_ known to hold no line break
};

}  // namespace ortle::plughost
