/*
 * Runs the model's server as a child process on a loopback port and puts questions to it over
 * HTTP. A question goes through ask_chat_body to start_ask_server, which reuses the child in the
 * shared slot or launches one and waits until it reports ready. The slot's lock guards the child's
 * record and is held through a launch but not during a chat request. A detached watchdog ends the
 * child once it has been idle long enough, and stop_ask_server ends it at once, breaking off a
 * launch through the stopping flag.
 */
#include "ask/ask_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "app/folders.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::desktop {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kMsNs = 1'000'000;

// A regular file that is no link (lstat, so a link is never followed).
bool is_plain_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string local_url(std::uint16_t port, std::string_view path) {
    return base::fill("http://127.0.0.1:{}{}", port, path);
}

// Short limits, since launch_and_wait asks again and again and a silent server must not hold up
// its other checks for long.
const net::Agent& health_agent() {
    static const net::Agent agent({.timeout = std::chrono::milliseconds(2000),
                                   .connect_timeout = std::chrono::milliseconds(2000)});
    return agent;
}

// The answer may take two minutes to generate, but connecting to a local port still gets only two
// seconds.
const net::Agent& chat_agent() {
    static const net::Agent agent({.timeout = std::chrono::milliseconds(120000),
                                   .connect_timeout = std::chrono::milliseconds(2000)});
    return agent;
}

// A refused connection, a timeout or another status all mean "not yet"; the caller keeps polling.
bool server_ready(std::uint16_t port) {
    auto answer = health_agent().send({.method = "GET", .url = local_url(port, "/health"), .body_limit = 4096});
    return answer && answer->status == 200;
}

// The server was started from one of the files at `paths`; its record, or the sentence.
base::Result<AskServer> launch_and_wait(const Ask& ask, AskServerSlot& slot, const AskPaths& paths) {
    ORTLE_TAKE(port, free_local_port());
    // hardware_concurrency gives 0 when the number is unknown, which is passed on as no value.
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned threads = ask_thread_count(cores == 0 ? std::nullopt : std::optional<unsigned>(cores));
    const std::string folder = paths.program.parent_path().string();
    ChildSpec spec;
    spec.program = paths.program.string();
    spec.arguments = ask_server_arguments(paths.model, port, threads);
    spec.working_folder = folder;
    // The shared libraries of the zip lie beside the program.
    spec.environment = environment_with("LD_LIBRARY_PATH", folder);
    auto started = start_child(spec);
    if (!started) return base::fail(base::fill("Ask couldn't start its model ({}).", started.error()));
    std::unique_ptr<ChildProcess> child = std::move(*started);

    base::Clock& clock = *slot.clock;
    const std::int64_t begun = clock.now_ns();
    for (;;) {
        // Whole seconds, fractions dropped: 1,999,999,999 ns counts as 1.
        if ((clock.now_ns() - begun) / kSecondNs >= kAskStartLimitSeconds) {
            child->terminate_and_reap();
            return base::fail(std::string(kAskStartTimeText));
        }
        // The idle time starts now, so a slow start isn't counted against the server.
        if (server_ready(port)) return AskServer{std::move(child), clock.now_ns(), port};
        // The child has ended and try_wait has collected its status, so there is nothing to
        // terminate.
        if (auto ended = child->try_wait(); ended && *ended)
            return base::fail(base::fill("Ask's model stopped as it started ({}). It needs about 2 GB of free memory.",
                                         child_status_text(**ended)));
        // stop_ask_server raises this flag before it waits for the lock held during this launch;
        // without the test it would wait until the server was ready or the time ran out.
        if (ask.stopping->load()) {
            child->terminate_and_reap();
            return base::fail(std::string(kAskClosedText));
        }
        clock.sleep_until(clock.now_ns() + kAskPollMs * kMsNs);
    }
}

}  // namespace

std::optional<std::filesystem::path> ask_model_dir(const Environment& env) {
    auto data = app_data_folder(env);
    if (!data) return std::nullopt;
    return *data / "Ask";
}

// The folder named by the environment variable is tried before the model folder. A folder counts
// only when it holds both files, so one with just the program is passed over for the next.
std::optional<AskPaths> ask_paths(const Environment& env, const std::optional<std::filesystem::path>& model_folder) {
    std::vector<std::filesystem::path> candidates;
    if (auto named = env.get(kAskDirVariable)) candidates.emplace_back(*named);
    if (model_folder) candidates.push_back(*model_folder);
    for (const auto& folder : candidates) {
        // An empty value names the current folder.
        const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : folder;
        AskPaths paths{base / kAskServerProgram, base / kAskModelFile};
        if (is_plain_file(paths.program) && is_plain_file(paths.model)) return paths;
    }
    return std::nullopt;
}

base::Result<std::uint16_t> free_local_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname reads back which one it was.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        return base::fail(base::os_error_text(error));
    }
    ::close(fd);
    return static_cast<std::uint16_t>(ntohs(address.sin_port));
}

// Half the processors, held between 2 and 8, or 4 when the number is unknown: 4 processors give 2
// threads, 6 give 3, 12 give 6 and 32 give 8.
unsigned ask_thread_count(std::optional<unsigned> processors) {
    if (!processors) return 4;
    const unsigned half = *processors / 2;
    if (half < 3) return 2;
    return half < 8 ? half : 8;
}

// The host must stay the address that local_url builds its URLs with, or the health check and the
// chat would not reach the server.
std::vector<std::string> ask_server_arguments(const std::filesystem::path& model, std::uint16_t port, unsigned threads) {
    return {"-m",          model.string(), "--host", "127.0.0.1", "--port", std::to_string(port), "-c", "4096",
            "--jinja",     "--no-webui",   "-t",     std::to_string(threads)};
}

// Takes the raw status of a wait call. On Linux 9 reads "signal: 9 (SIGKILL)" and 256 reads "exit
// status: 1". The exit code has meaning only for a child that wasn't killed by a signal, so that
// case is tested first.
std::string child_status_text(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::sigabbrev_np(sig);
        // sigabbrev_np gives null for a number it has no name for.
        return name ? base::fill("signal: {} (SIG{})", sig, name) : base::fill("signal: {}", sig);
    }
    return base::fill("exit status: {}", WEXITSTATUS(status));
}

base::Result<std::uint16_t> start_ask_server(const Ask& ask, const Environment& env,
                                             const std::optional<std::filesystem::path>& model_folder) {
    AskServerSlot& slot = *ask.server;
    // Held through the whole launch, so of two questions asked at once the second waits and then
    // finds the first one's server.
    std::unique_lock lock(slot.lock);
    if (slot.server) {
        auto ended = slot.server->child->try_wait();
        // try_wait worked and gave no status, so the child is still running. In any other case a
        // new one is launched below.
        if (ended && !*ended) {
            // Renewed before the lock goes, so the watchdog doesn't end the server just before the
            // request reaches it.
            slot.server->last_used_ns = slot.clock->now_ns();
            return slot.server->port;
        }
    }
    // Only a new launch is refused during an install or removal; a server already running goes on
    // answering until it is stopped.
    if (ask.busy->load()) return base::fail(std::string(kAskBusyText));
    const auto paths = ask_paths(env, model_folder);
    if (!paths) return base::fail(std::string(kAskNotInstalledText));
    ORTLE_TAKE(server, launch_and_wait(ask, slot, *paths));
    const std::uint16_t port = server.port;
    slot.server = std::move(server);  // an ended server's record goes here, reaped already
    // The thread holds its own share of the slot, so the slot outlives whoever asked. If the
    // thread can't be started the server still serves, without an idle limit.
    auto watchdog = base::start_thread("ortle-ask-idle", [s = ask.server] { ask_idle_watchdog(s); });
    if (watchdog) watchdog->detach();
    return port;
}

// The fixed parts are written out by hand in sorted key order, and the messages go through the
// JSON writer, which escapes their text. The reply is limited to 16 tokens.
std::string ask_chat_request_body(const std::vector<AskMessage>& messages) {
    // The value form: keys sorted, so content comes before role in each message.
    return R"({"chat_template_kwargs":{"enable_thinking":false},"max_tokens":16,"messages":)" +
           json::write_compact(json::to_value(messages)) + R"(,"temperature":0})";
}

// Only text that isn't JSON is an error. A missing or mistyped step on the way to
// choices[0].message.content gives an empty reply: {"choices":[]} yields "", as does a null
// content.
base::Result<std::string> read_ask_reply(std::string_view body) {
    auto value = json::parse_text(body);
    if (!value) return base::fail("Failed to read JSON: " + value.error());
    const json::Value* choices = value->get("choices");
    const json::Array* list = choices ? choices->as_array() : nullptr;
    if (list == nullptr || list->empty()) return std::string();
    const json::Value* message = (*list)[0].get("message");
    const json::Value* content = message ? message->get("content") : nullptr;
    const std::string* text = content ? content->as_string() : nullptr;
    return text ? *text : std::string();
}

// The lock is free while the model answers, so stop_ask_server can end the child in the middle of
// a request, which then comes back as a failed answer.
base::Result<std::string> ask_chat_body(const Ask& ask, const Environment& env,
                                        const std::optional<std::filesystem::path>& model_folder,
                                        const std::vector<AskMessage>& messages) {
    ORTLE_TAKE(port, start_ask_server(ask, env, model_folder));
    const std::string url = local_url(port, "/v1/chat/completions");
    auto answer = chat_agent().send({.method = "POST",
                                     .url = url,
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = ask_chat_request_body(messages),
                                     .body_limit = 16 << 20});
    if (!answer) return base::fail(base::fill("Ask's model didn't answer ({}).", answer.error().text));
    if (answer->status >= 400)
        return base::fail(base::fill("Ask's model didn't answer ({}: status code {}).", url, answer->status));
    auto text = read_ask_reply(answer->body);
    if (!text) return text;
    {
        AskServerSlot& slot = *ask.server;
        std::lock_guard lock(slot.lock);
        // The idle time counts from the end of the answer, however long it took. The slot may be
        // empty by now if the server was stopped meanwhile.
        if (slot.server) slot.server->last_used_ns = slot.clock->now_ns();
    }
    return text;
}

// Tells the watchdog whether to go on: false when there is no server left to watch, either stopped
// elsewhere or ended here. Reaching kAskIdleSeconds exactly already ends it.
bool ask_watchdog_tick(AskServerSlot& slot) {
    std::lock_guard lock(slot.lock);
    if (!slot.server) return false;
    if ((slot.clock->now_ns() - slot.server->last_used_ns) / kSecondNs < kAskIdleSeconds) return true;
    slot.server->child->terminate_and_reap();
    slot.server.reset();
    return false;
}

// Sleeps before each look and without the lock, so a server may outlast its idle limit by up to
// about one period.
void ask_idle_watchdog(std::shared_ptr<AskServerSlot> slot) {
    base::Clock& clock = *slot->clock;
    do {
        clock.sleep_until(clock.now_ns() + kAskWatchdogPeriodSeconds * kSecondNs);
    } while (ask_watchdog_tick(*slot));
}

void stop_ask_server(const Ask& ask) {
    // Raised before the lock is asked for, because a launch in progress holds that lock and gives
    // up only when it sees the flag.
    ask.stopping->store(true);
    {
        AskServerSlot& slot = *ask.server;
        std::lock_guard lock(slot.lock);
        std::optional<AskServer> server = std::move(slot.server);
        // Moving out of an optional leaves it engaged, so without the reset the slot would still
        // seem to hold a server, one with no child.
        slot.server.reset();
        if (server) server->child->terminate_and_reap();
    }
    // Lowered again, or the next launch would be broken off as well.
    ask.stopping->store(false);
}

// The busy flag keeps installs and new launches away, and the server is stopped before its files
// are deleted.
base::Result<void> remove_ask_model(const Ask& ask, const std::optional<std::filesystem::path>& model_folder) {
    AskBusyGuard busy(ask);
    if (!busy.taken()) return base::fail(std::string(kAskAlreadyInstallingText));
    ask.cancel->store(false);
    stop_ask_server(ask);
    if (!model_folder) return base::fail(std::string(kAskNoFolderText));
    std::error_code error;
    // A folder that isn't there counts as removed. Links aren't followed, so a link at the path is
    // itself deleted and what it leads to stays.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*model_folder, error))) return {};
    std::filesystem::remove_all(*model_folder, error);
    if (error) return base::fail("Could not remove Ask's model: " + error.message());
    return {};
}

}  // namespace ortle::desktop
