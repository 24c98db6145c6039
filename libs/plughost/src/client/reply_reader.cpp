/*
 * Turns the byte stream from a plug-in host into replies and hands them to `take`, which ends the
 * reading by returning false. read_host_replies owns the descriptor and passes what it reads to
 * feed, which keeps an unfinished line between calls. finish then handles a last line that had no
 * newline.
 */
#include "ortle/plughost/client/reply_reader.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "ortle/plughost/protocol/lines.hpp"

namespace ortle::plughost {

bool ReplyLineReader::complete_line(const Take& take) {
    const bool dropped = dropping_;
    // Both members are reset before `take` runs, so the next line starts afresh whatever becomes
    // of this one.
    dropping_ = false;
    std::string line;
    line.swap(line_);
    if (dropped) return true;
    auto reply = find_reply(line);
    return !reply || take(std::move(*reply));
}

bool ReplyLineReader::feed(std::span<const char> bytes, const Take& take) {
    while (!bytes.empty()) {
        const auto end = std::find(bytes.begin(), bytes.end(), '\n');
        const auto piece = static_cast<std::size_t>(end - bytes.begin());
        if (!dropping_) {
            // The newline is not counted: with a cap of 10 and 8 bytes held, 2 more still fit,
            // while 3 more drop the whole line up to its newline.
            if (line_.size() + piece > cap_) {
                dropping_ = true;
                std::string().swap(line_);
            } else {
                line_.append(bytes.data(), piece);
            }
        }
        if (end == bytes.end()) return true;
        if (!complete_line(take)) return false;
        bytes = bytes.subspan(piece + 1);
    }
    return true;
}

bool ReplyLineReader::finish(const Take& take) {
    if (line_.empty() && !dropping_) return true;
    return complete_line(take);
}

void read_host_replies(int fd, const ReplyLineReader::Take& take) {
    ReplyLineReader reader;
    std::array<char, reply_read_buffer_bytes> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Only a true end of input completes the last line; after a read error the unfinished
            // piece is discarded.
            if (n == 0) reader.finish(take);
            break;
        }
        if (!reader.feed(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)), take)) break;
    }
    ::close(fd);
}

}  // namespace ortle::plughost
