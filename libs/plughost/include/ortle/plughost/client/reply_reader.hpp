#pragma once
// The reader of a host's standard output. The output carries outside bytes (plug-ins may write
// anything there): it is cut into lines at 0x0A, a line longer than the cap is dropped whole
// (never buffered past the cap), and only a line holding the reply prefix with exactly one JSON
// value after it is a reply (find_reply, protocol/lines.hpp).

#include <cstddef>
#include <functional>
#include <span>
#include <string>

#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

inline constexpr std::size_t max_reply_line_bytes = std::size_t{64} << 20;
// The read buffer of the reader thread.
inline constexpr std::size_t reply_read_buffer_bytes = 8192;

class ReplyLineReader {
public:
    // Takes a reply; false when nobody wants more (the reader then stops).
    using Take = std::function<bool(json::Value&&)>;

    explicit ReplyLineReader(std::size_t line_cap = max_reply_line_bytes) : cap_(line_cap) {}

    // Reads the bytes; each completed line holding a reply goes to `take`. False once `take` said so.
    bool feed(std::span<const char> bytes, const Take& take);
    // At the end of the output: a last line without 0x0A counts too.
    bool finish(const Take& take);
    // Bytes of the unfinished line held now; never more than the cap.
    std::size_t buffered() const { return line_.size(); }

private:
    bool complete_line(const Take& take);

    std::size_t cap_;
    std::string line_;
    bool dropping_ = false;  // the current line passed the cap: skipped up to its end
};

// Body of the thread "plughost-replies": reads `fd` through an 8192-byte buffer until its end or a
// read error (or until `take` refuses a reply), then closes `fd`.
void read_host_replies(int fd, const ReplyLineReader::Take& take);

}  // namespace ortle::plughost
