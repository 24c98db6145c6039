#include "server/request_reader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "crash/crash_lines.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/plughost/protocol/lines.hpp"

namespace ortle::plughost {

namespace {

// Sends a line and wakes the main loop; false when reading must end (not UTF-8, or the queue is gone).
bool pass(const base::Sender<std::string>& queue, std::string line, int wake_fd) {
    if (!base::is_valid_utf8(line)) return false;
    if (!queue.send(std::move(line)).has_value()) return false;
    if (wake_fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
    }
    return true;
}

}  // namespace

void pass_request_lines(int fd, const base::Sender<std::string>& queue, int wake_fd) {
    LineSplitter lines;
    std::array<std::uint8_t, 65536> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        lines.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
        while (auto line = lines.next()) {
            if (!pass(queue, std::move(*line), wake_fd)) return;
        }
    }
    if (auto last = lines.finish()) (void)pass(queue, std::move(*last), wake_fd);
}

void read_requests(base::Sender<std::string> queue, HostShared& shared, int wake_fd) {
    install_crash_stack();
    pass_request_lines(0, queue, wake_fd);
    const std::uint64_t grace_ms = shared.orphan_ms.load();
    sleep_for_ms(grace_ms == 0 ? 20000 : grace_ms);
    constexpr std::string_view message = "ortle-plughost: the app has gone and the plugin did not let go; ending\n";
    [[maybe_unused]] const auto written = ::write(2, message.data(), message.size());
    // The sender lives until here, so the main loop never takes the end of input for a shutdown.
    ::_exit(3);
}

}  // namespace ortle::plughost
