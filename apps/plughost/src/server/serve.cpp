#include "server/serve.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "audio/audio_thread.hpp"
#include "crash/crash_lines.hpp"
#include "ortle/base/channel.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/plughost/protocol/lines.hpp"
#include "ortle/plughost/shm/exchange.hpp"
#include "server/heartbeat.hpp"
#include "server/request_reader.hpp"
#include "server/requests.hpp"
#include "win/editor_window.hpp"
#include "win/run_loop.hpp"
#include "win/x_display.hpp"

namespace ortle::plughost {

namespace {

void say(std::string_view text) {
    const std::string line = "ortle-plughost: " + std::string(text) + "\n";
    [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
}

// A thread that cannot be started ends the process at once, naming the thread.
[[noreturn]] void thread_failed(std::string_view which, const std::string& error) {
    say(std::string(which) + ": " + error);
    ::_exit(1);
}

// Writes all of `bytes`; false when the descriptor refuses (the reader is gone).
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The real standard output kept for the replies; descriptor 1 then leads to standard error.
int take_reply_output() {
    const int replies = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (replies >= 0) ::dup2(2, 1);
    return replies;
}

// Waits in one poll() for the X connection, the request wake-up and the registry's descriptors:
// at most `limit_ms`, no longer than the earliest timer. Then serves X events, ready descriptors
// and due timers.
void wait_and_serve(int wake_fd, int limit_ms, std::vector<pollfd>& fds) {
    RunLoop& loop = main_run_loop();
    fds.clear();
    fds.push_back(pollfd{wake_fd, POLLIN, 0});
    const int x_fd = editor_connection_fd();
    fds.push_back(pollfd{x_fd, POLLIN, 0});  // a negative descriptor is skipped by poll
    loop.append_poll_fds(fds);
    if (editor_events_pending()) limit_ms = 0;
    const int waited = ::poll(fds.data(), fds.size(), loop.wait_limit_ms(RunLoop::Clock::now(), limit_ms));
    if (waited > 0 && (fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(wake_fd, &count, sizeof count);
    }
    serve_editor_events();
    if (waited < 0) {
        for (pollfd& fd : fds) fd.revents = 0;
    }
    loop.serve(std::span<const pollfd>(fds).subspan(2), RunLoop::Clock::now());
}

}  // namespace

int serve_exchange(const std::string& exchange_path) {
    prepare_x_threads();
    auto opened = open_exchange(exchange_path);
    if (!opened) {
        say(opened.error());
        return 2;
    }
    std::shared_ptr<Exchange> exchange = std::move(*opened);
    auto shared = std::make_shared<HostShared>();
    auto cell = std::make_shared<PluginCell>();
    // A reader that went away shows as a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);

    auto heartbeat = base::start_thread("", [exchange, shared] { beat_heartbeat(*shared, *exchange, base::real_clock()); });
    if (!heartbeat) thread_failed("failed to spawn thread", heartbeat.error());
    auto audio = base::start_thread("plughost-audio", [exchange, shared, cell] { host_audio_loop(*exchange, *shared, *cell); });
    if (!audio) thread_failed("audio thread", audio.error());
    auto [sender, queue] = base::channel<std::string>();
    const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0) thread_failed("stdin thread", "no eventfd");
    auto reader = base::start_thread("plughost-stdin", [sender = std::move(sender), shared, wake_fd]() mutable {
        read_requests(std::move(sender), *shared, wake_fd);
    });
    if (!reader) thread_failed("stdin thread", reader.error());
    reader->detach();
    install_crash_handler();
    const int replies = take_reply_output();

    const std::uint64_t channels = exchange->channels();
    const std::uint64_t max_frames = exchange->max_frames();
    std::vector<pollfd> fds;
    bool more = false;  // the last turn took a line: more may be queued behind it
    for (;;) {
        wait_and_serve(wake_fd, more ? 0 : 5, fds);
        if (auto idle = cell->try_lock(); idle && !idle->poisoned() && **idle) (**idle)->idle();
        auto line = queue.try_receive();
        more = line.has_value();
        if (!line) {
            if (line.error() == base::ChannelError::disconnected) break;
            continue;
        }
        if (base::is_blank(*line)) continue;
        const json::Value reply = answer_line(*line, channels, max_frames, *cell, *shared);
        if (replies < 0 || !write_all(replies, reply_line(reply))) break;
        if (shared->stop.load()) break;
    }

    shared->stop.store(true);
    (void)audio->join();
    (void)heartbeat->join();
    {
        auto held = cell->lock();
        if (held.poisoned()) end_for_broken_cell();
        held->reset();
    }
    return 0;
}

}  // namespace ortle::plughost
