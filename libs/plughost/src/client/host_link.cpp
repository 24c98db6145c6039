#include "ortle/plughost/client/host_link.hpp"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/spawn.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/user_temp.hpp"
#include "ortle/plughost/client/reply_reader.hpp"
#include "ortle/plughost/client/work_folders.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"
#include "ortle/plughost/protocol/lines.hpp"

namespace ortle::plughost {

namespace {

constexpr std::string_view stopped_text = "The plugin host stopped.";
constexpr std::string_view too_slow_text = "The plugin didn't answer in time.";
constexpr std::string_view no_build_text = "older, no build id";
constexpr std::string_view stalled_text = "The plugin host stopped responding.";
// How often a waiting request looks at the heartbeat.
constexpr std::chrono::milliseconds request_step{100};

std::atomic<std::uint64_t> host_counter{0};

// The host processes that are alive: a pid leaves only when it is reaped, under the same lock,
// so that no kill of a group ever reaches a pid the system has handed out again. Never destroyed:
// reaper threads may still run while the program's statics go away.
std::mutex& registry_lock() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
// Each with the process that started it (a child made by fork inherits the parent's entries).
std::map<pid_t, pid_t>& registry() {
    static auto* pids = new std::map<pid_t, pid_t>;
    return *pids;
}
// When the reaper of each host that was told to quit kills it; under the registry's lock.
std::map<pid_t, std::chrono::steady_clock::time_point>& kill_times() {
    static auto* times = new std::map<pid_t, std::chrono::steady_clock::time_point>;
    return *times;
}

bool registered(pid_t pid) {
    std::lock_guard lock(registry_lock());
    return registry().contains(pid);
}

void kill_group(pid_t pid) {
    std::lock_guard lock(registry_lock());
    if (registry().contains(pid)) ::kill(-pid, SIGKILL);
}

// Reaps the process when it has ended (waiting for it when `block`); its status then. What is
// left of its group (a plug-in's helper processes) is killed on the way.
std::optional<int> reap(pid_t pid, bool block) {
    std::lock_guard lock(registry_lock());
    if (!registry().contains(pid)) return std::nullopt;
    int status = 0;
    pid_t got = -1;
    do {
        got = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return std::nullopt;
    ::kill(-pid, SIGKILL);
    registry().erase(pid);
    kill_times().erase(pid);
    // A pid that is no child of ours (already reaped elsewhere) has ended as far as we can know.
    if (got < 0) return W_EXITCODE(0, SIGKILL);
    return status;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::uint64_t random_u64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return value;
}

// A host that has gone shows as a failed write, not as a signal that ends the desktop program.
void ignore_broken_pipes() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Spawned {
    pid_t pid;
    int input;   // write end of the child's standard input
    int output;  // read end of its standard output
};

// A child with an argv, in a new process group, in `folder`; descriptors 0 and 1 on new
// pipes, 2 inherited, every other descriptor closed in the child.
base::Result<Spawned> spawn_host(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::filesystem::path& folder) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return base::fail(base::os_error_text(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(in[0]);
        ::close(in[1]);
        return base::fail(base::os_error_text(error));
    }
    base::SpawnSpec spec{.program = program, .args = args, .folder = folder};
    spec.streams = {base::ChildStream::of(in[0]), base::ChildStream::of(out[1]), base::ChildStream::inherited()};
    // This process ignores SIGPIPE (ignore_broken_pipes); the host gets it back.
    spec.signal_defaults = base::SignalDefaults::broken_pipe;
    auto started = [&] {
        // Registered before any reaper or exit step can look: the start and the entry under one lock.
        std::lock_guard lock(registry_lock());
        auto child = base::spawn_child(spec);
        if (child) registry().emplace(*child, ::getpid());
        return child;
    }();
    ::close(in[0]);
    ::close(out[1]);
    if (!started) {
        ::close(in[1]);
        ::close(out[0]);
        return base::fail(std::move(started).error());
    }
    return Spawned{*started, in[1], out[0]};
}

std::filesystem::path absolute_program(const std::filesystem::path& program) {
    std::error_code error;
    auto made = std::filesystem::absolute(program, error);
    return error ? program : made;
}

base::Clock& clock_of(const HostOptions& options) { return options.clock != nullptr ? *options.clock : base::real_clock(); }

// Body of "plughost-reaper": the grace time in 20 ms steps, then the kill, then the files.
void wait_host_exit(pid_t pid, const std::filesystem::path& exchange_path, const std::filesystem::path& work_dir,
                    std::chrono::nanoseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        if (reap(pid, false)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill_group(pid);
    (void)reap(pid, true);
    ::unlink(exchange_path.c_str());
    remove_tree(work_dir);
}

// Runs at the normal end of the program before the process's temporary folder is removed (the
// hosts' exchange files and working folders lie in it): the program does not end before its hosts.
// A host told to quit is given what is left of its grace time, as its reaper (a detached thread
// that dies with the program) would; a host still linked is killed at once. Each is then reaped,
// so that nothing of it still writes in the folder when it goes.
void end_hosts_before_the_folder_goes() {
    std::vector<std::pair<pid_t, std::chrono::steady_clock::time_point>> hosts;
    {
        std::lock_guard lock(registry_lock());
        const auto now = std::chrono::steady_clock::now();
        for (const auto& [pid, parent] : registry()) {
            if (parent != ::getpid()) continue;
            const auto time = kill_times().find(pid);
            hosts.emplace_back(pid, time != kill_times().end() ? time->second : now);
        }
    }
    for (const auto& [pid, kill_at] : hosts) {
        // Its reaper may reap it first: then it has left the registry.
        while (std::chrono::steady_clock::now() < kill_at && registered(pid)) {
            if (reap(pid, false)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill_group(pid);
        (void)reap(pid, true);
    }
}

}  // namespace

struct HostLinkAccess {
    static std::unique_ptr<PluginHost> make() { return std::unique_ptr<PluginHost>(new PluginHost()); }

    // With the host's state lock held.
    static base::Unexpected<std::string> fail_host_locked(PluginHost& host, std::string_view message) {
        host.failure_ = std::string(message);
        host.stopped_->store(true, std::memory_order_release);
        if (host.pid_ > 0) kill_group(host.pid_);
        return base::fail(std::string(message));
    }

    static base::Unexpected<std::string> fail_host(PluginHost& host, std::string_view message) {
        const std::lock_guard hold(host.state_);
        // A check on another thread may have found the host dead first: its reason stands.
        if (host.failure_) return base::fail(*host.failure_);
        return fail_host_locked(host, message);
    }

    static bool write_line(PluginHost& host, const json::Value& request) {
        return host.requests_ >= 0 && write_all(host.requests_, request_line(request));
    }

    // With the state lock held: whether the heartbeat has stood still for longer than its limit
    // (its time of last change brought up to date when it moved).
    static bool heartbeat_stalled(PluginHost& host) {
        const std::uint64_t beat = host.exchange_->heartbeat().load(std::memory_order_acquire);
        const std::int64_t now = clock_of(host.options_).now_ns();
        if (beat != host.last_heartbeat_) {
            host.last_heartbeat_ = beat;
            host.last_heartbeat_at_ = now;
            return false;
        }
        return now - host.last_heartbeat_at_ > host.options_.heartbeat_limit.count();
    }

    // The reply is waited for in short steps; between them a heartbeat that has stood still for
    // its limit (a stopped or frozen process, a block that never ends) fails the request then
    // instead of at the end of the request limit.
    static base::Result<json::Object> request(PluginHost& host, const json::Value& request) {
        {
            const std::lock_guard hold(host.state_);
            if (host.failure_) return base::fail(*host.failure_);
        }
        if (!write_line(host, request)) return fail_host(host, stopped_text);
        base::Clock& clock = clock_of(host.options_);
        const std::int64_t limit = host.options_.request_limit.count();
        const std::int64_t started = clock.now_ns();
        for (;;) {
            const std::int64_t waited = clock.now_ns() - started;
            const std::int64_t step = std::min<std::int64_t>(std::max<std::int64_t>(limit - waited, 0), request_step.count());
            auto reply = host.replies_.receive_for(std::chrono::nanoseconds(step), clock);
            if (reply) return reply_outcome(*reply);
            if (reply.error() == base::ChannelError::disconnected) return fail_host(host, stopped_text);
            if (clock.now_ns() - started >= limit) return fail_host(host, too_slow_text);
            const std::lock_guard hold(host.state_);
            if (host.failure_) return base::fail(*host.failure_);
            // Judged only once the heartbeat has been seen to run: a host still starting up is
            // given the request limit.
            if (heartbeat_stalled(host) && host.last_heartbeat_ != 0) return fail_host_locked(host, stalled_text);
        }
    }

    static std::optional<std::string> check(PluginHost& host) {
        const std::lock_guard hold(host.state_);
        if (host.failure_) return host.failure_;
        if (host.pid_ > 0) {
            if (const auto status = reap(host.pid_, false)) {
                host.pid_ = -1;
                host.failure_ = "The plugin host exited (" + exit_status_text(*status) + ").";
                host.stopped_->store(true, std::memory_order_release);
                return host.failure_;
            }
        }
        if (heartbeat_stalled(host)) return fail_host_locked(host, stalled_text).error;
        return std::nullopt;
    }

    static void quit(PluginHost& host) {
        const std::lock_guard hold(host.state_);
        if (!host.failure_) {
            (void)write_line(host, json::Object{{"op", "quit"}});
            host.failure_ = "Closed.";
        }
        host.stopped_->store(true, std::memory_order_release);
    }

    static void end(PluginHost& host) {
        quit(host);
        if (host.requests_ >= 0) ::close(std::exchange(host.requests_, -1));
        pid_t pid = -1;
        {
            const std::lock_guard hold(host.state_);
            pid = std::exchange(host.pid_, -1);
        }
        if (pid <= 0) {
            ::unlink(host.exchange_path_.c_str());
            remove_tree(host.work_dir_);
            return;
        }
        {
            std::lock_guard lock(registry_lock());
            if (registry().contains(pid)) kill_times()[pid] = std::chrono::steady_clock::now() + host.options_.reaper_limit;
        }
        auto reaper = base::start_thread("plughost-reaper", [pid, exchange_path = host.exchange_path_,
                                                             work_dir = host.work_dir_,
                                                             limit = host.options_.reaper_limit] {
            wait_host_exit(pid, exchange_path, work_dir, limit);
        });
        // Without a reaper the process is let go unwaited (the registry still ends it at exit);
        // its files then stay for the sweep.
        if (reaper) reaper->detach();
    }

    static base::Result<StartedHost> start(const std::filesystem::path& host_program, std::uint32_t channels,
                                           std::uint32_t max_frames, HostOptions options) {
        ignore_broken_pipes();
        if (options.temp_folder.empty()) {
            auto folder = base::user_temp_folder();
            if (!folder) return base::fail("Could not create the plugin exchange: " + folder.error());
            options.temp_folder = *folder;
            base::before_user_temp_removal(end_hosts_before_the_folder_goes);
        }
        const std::uint64_t n = host_counter.fetch_add(1);
        const std::string name = fmt::format("ortle-plughost-{}-{}-{:016x}.shm", ::getpid(), n, random_u64());
        auto host = make();
        host->number_ = n;
        host->exchange_path_ = options.temp_folder / name;
        auto exchange = create_exchange(host->exchange_path_, channels, max_frames);
        if (!exchange) return base::fail("Could not create the plugin exchange: " + exchange.error());
        host->exchange_ = std::move(*exchange);
        host->work_dir_ = plugin_work_dir(options.temp_folder, fmt::format("host-{}", n));
        host->options_ = options;

        const std::filesystem::path program = absolute_program(host_program);
        auto spawned = spawn_host(program, {"--shm", host->exchange_path_.string()}, host->work_dir_);
        if (!spawned) {
            ::unlink(host->exchange_path_.c_str());
            remove_tree(host->work_dir_);
            host->exchange_path_.clear();
            return base::fail(fmt::format("Could not start {}: {}", host_program.string(), spawned.error()));
        }
        host->pid_ = spawned->pid;
        host->requests_ = spawned->input;
        auto [sender, receiver] = base::channel<json::Value>();
        host->replies_ = std::move(receiver);
        const int output = spawned->output;
        // The host's output ends when its process does: its blocks stop being waited for at
        // once (effects pass their input, instruments fall silent), and whoever asked is told.
        auto reader = base::start_thread("plughost-replies", [output, sender = std::move(sender), stopped = host->stopped_,
                                                              on_stop = options.on_stop] {
            read_host_replies(output, [&sender](json::Value&& reply) { return bool(sender.send(std::move(reply))); });
            if (!stopped->exchange(true, std::memory_order_acq_rel) && on_stop) on_stop();
        });
        if (!reader) {
            ::close(output);
            return base::fail(reader.error());  // the host ends: its input closes with the link
        }
        reader->detach();
        host->last_heartbeat_at_ = clock_of(options).now_ns();

        const auto hello = request(*host, json::Object{{"op", "hello"}});
        std::string identity(no_build_text);
        if (hello) {
            if (const auto it = hello->find("build"); it != nullptr && it->as_string() != nullptr) identity = *it->as_string();
        }
        if (identity != build_identity()) {
            kill_group(host->pid_);
            (void)reap(host->pid_, true);
            host->pid_ = -1;
            return base::fail(fmt::format(
                "The plugin helper ({}) is from a different build of Tunvale than the app (helper {}, app {}), so "
                "plugins can't load. Reinstall Tunvale, or build the app and the helper together.",
                host_program.string(), identity, build_identity()));
        }
        StartedHost started;
        started.writer.exchange = host->exchange_;
        started.writer.stopped = host->stopped_;
        started.writer.late = host->late_;
        started.host = std::move(host);
        return started;
    }
};

PluginHost::~PluginHost() { HostLinkAccess::end(*this); }

base::Result<StartedHost> start_plugin_host(const std::filesystem::path& host_program, std::uint32_t channels,
                                            std::uint32_t max_frames, HostOptions options) {
    return HostLinkAccess::start(host_program, channels, max_frames, std::move(options));
}

base::Result<json::Object> host_request(PluginHost& host, const json::Value& request) {
    return HostLinkAccess::request(host, request);
}

std::optional<std::string> check_plugin_host(PluginHost& host) { return HostLinkAccess::check(host); }

void quit_plugin_host(PluginHost& host) { HostLinkAccess::quit(host); }

std::string exit_status_text(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        const char* name = ::sigabbrev_np(signal);
        return name != nullptr ? fmt::format("signal: {} (SIG{})", signal, name) : fmt::format("signal: {}", signal);
    }
    return fmt::format("exit status: {}", WEXITSTATUS(wait_status));
}

void end_plugin_hosts() {
    std::lock_guard lock(registry_lock());
    for (const auto& [pid, parent] : registry()) ::kill(-pid, SIGKILL);
}

std::size_t live_plugin_hosts() {
    std::lock_guard lock(registry_lock());
    return registry().size();
}

namespace testing {
bool send_request_line(PluginHost& host, const json::Value& request) { return HostLinkAccess::write_line(host, request); }
}  // namespace testing

}  // namespace ortle::plughost
