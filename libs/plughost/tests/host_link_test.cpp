#include "ortle/plughost/client/host_link.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "fake_clock.hpp"
#include "ortle/plughost/client/work_folders.hpp"
#include "ortle/plughost/protocol/build_identity.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// Polls `done` for up to `limit`.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The fields of /proc/<pid>/stat after the command name: [0] is the state, [19] the start time.
std::vector<std::string> stat_fields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::vector<std::string> fields;
    const auto close = text.rfind(')');
    if (close == std::string::npos) return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

std::string start_time_of(pid_t pid) {
    const auto fields = stat_fields(pid);
    return fields.size() > 19 ? fields[19] : std::string();
}

// Whether the process exists and has not ended (a zombie has). With `started` (its start time), a
// later process given the same number does not count.
bool alive(pid_t pid, const std::string& started = {}) {
    const auto fields = stat_fields(pid);
    if (fields.size() <= 19 || fields[0] == "Z") return false;
    return started.empty() || fields[19] == started;
}

struct Link : ::testing::Test {
    base::testing::TempFolder temp{"host_link"};
    HostOptions options() const { return HostOptions{.temp_folder = temp.path}; }

    std::unique_ptr<PluginHost> start(HostOptions with) {
        auto started = start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, std::move(with));
        EXPECT_TRUE(started) << (started ? "" : started.error());
        return started ? std::move(started->host) : nullptr;
    }

    // A host on the injected clock whose heartbeat has begun; none when it did not start or beat.
    std::unique_ptr<PluginHost> start_beating(base::Clock& clock) {
        HostOptions with = options();
        with.clock = &clock;
        auto host = start(with);
        if (!host || !eventually([&] { return host->exchange()->heartbeat().load() != 0; })) return nullptr;
        return host;
    }
};

TEST_F(Link, TwoStartsGetTheirOwnNumbersNamesAndPrivateFolders) {
    auto first = start(options());
    auto second = start(options());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->number(), first->number() + 1);
    const std::string pid = std::to_string(::getpid());
    for (const PluginHost* host : {first.get(), second.get()}) {
        const std::string n = std::to_string(host->number());
        const std::string name = host->exchange_path().filename().string();
        const std::string head = "ortle-plughost-" + pid + "-" + n + "-";
        EXPECT_EQ(host->exchange_path().parent_path(), temp.path);
        ASSERT_EQ(name.size(), head.size() + 16 + 4) << name;
        EXPECT_EQ(name.substr(0, head.size()), head);
        EXPECT_EQ(name.substr(name.size() - 4), ".shm");
        EXPECT_EQ(name.substr(head.size(), 16).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(host->work_dir(), temp.path / "Tunvale" / "plugin-work" / (pid + "-host-" + n));
        EXPECT_EQ(mode_of(host->exchange_path()), 0600u);
        EXPECT_EQ(mode_of(host->work_dir()), 0700u);
        // The host runs in its working folder, in a process group of its own.
        const auto cwd = host_request(*const_cast<PluginHost*>(host), json::Object{{"op", "cwd"}});
        ASSERT_TRUE(cwd) << cwd.error();
        EXPECT_TRUE(fs::equivalent(*cwd->find("cwd")->as_string(), host->work_dir()));
        EXPECT_EQ(::getpgid(host->pid()), host->pid());
        EXPECT_FALSE(check_plugin_host(*const_cast<PluginHost*>(host)));
    }
    EXPECT_NE(first->exchange_path(), second->exchange_path());

    // Ending a host that quits: the process goes and both paths with it.
    const fs::path exchange = first->exchange_path(), work = first->work_dir();
    const pid_t pid_of_first = first->pid();
    first.reset();
    EXPECT_TRUE(eventually([&] { return !fs::exists(exchange) && !fs::exists(work) && !alive(pid_of_first); }));
}

TEST_F(Link, AHostOfAnotherBuildIsRefusedAndLeavesNothingBehind) {
    struct Case {
        fs::path program;
        std::string identity;
    };
    const Case cases[] = {{TUNVALE_PLUGHOST_OTHER_BUILD, "0123456789abcdef"},
                          {fs::path(TUNVALE_TEST_DATA) / "old_host.sh", "older, no build id"}};
    for (const Case& c : cases) {
        auto started = start_plugin_host(c.program, 4, 4096, options());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), "The plugin helper (" + c.program.string() +
                                       ") is from a different build of Tunvale than the app (helper " + c.identity +
                                       ", app " + std::string(build_identity()) +
                                       "), so plugins can't load. Reinstall Tunvale, or build the app and the helper "
                                       "together.");
    }
    EXPECT_TRUE(eventually([&] {
        for (const auto& entry : fs::directory_iterator(temp.path)) {
            if (entry.path().extension() == ".shm") return false;
        }
        return fs::is_empty(plugin_work_root(temp.path));
    }));

    auto missing = start_plugin_host(temp.path / "no-such-host", 4, 4096, options());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Could not start " + (temp.path / "no-such-host").string() +
                                   ": No such file or directory (os error 2)");
    auto bad = start_plugin_host(TUNVALE_PLUGHOST, 0, 4096, options());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Could not create the plugin exchange: bad channel count or block size");
}

TEST_F(Link, ARefusalLeavesTheHostUsable) {
    auto host = start(options());
    ASSERT_TRUE(host);
    ASSERT_TRUE(host_request(*host, json::Object{{"op", "load"}, {"kind", "fake"}}));
    const auto refused = host_request(*host, json::Object{{"op", "set"}, {"param", "1"}, {"value", 0.5}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No parameter 1.");
    EXPECT_TRUE(host_request(*host, json::Object{{"op", "hello"}}));
    EXPECT_FALSE(host->stopped()->load());
}

TEST_F(Link, AKilledHostIsReportedAsExitedFromThenOn) {
    auto host = start(options());
    ASSERT_TRUE(host);
    const pid_t pid = host->pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    std::optional<std::string> failed;
    ASSERT_TRUE(eventually([&] { return (failed = check_plugin_host(*host)).has_value(); }));
    EXPECT_EQ(*failed, "The plugin host exited (signal: 9 (SIGKILL)).");
    EXPECT_TRUE(host->stopped()->load());
    const auto later = host_request(*host, json::Object{{"op", "hello"}});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), *failed);
    EXPECT_EQ(check_plugin_host(*host), failed);
}

// The link stops as soon as the host's output ends, before any check asks: its bridges then no
// longer wait for it, and the one who asked hears of it once. Quitting a host is no such news.
TEST_F(Link, AHostThatDiesStopsItsLinkAtOnceAndSaysSo) {
    auto told = std::make_shared<std::atomic<int>>(0);
    HostOptions with = options();
    with.on_stop = [told] { told->fetch_add(1); };
    auto host = start(with);
    ASSERT_TRUE(host);
    ASSERT_EQ(::kill(host->pid(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return host->stopped()->load(); }));
    ASSERT_TRUE(eventually([&] { return told->load() == 1; }));
    // The kernel closes a dying process's output before its parent can collect its exit status,
    // so the check names the signal once that status is there (at once on a quiet machine).
    std::optional<std::string> failed;
    ASSERT_TRUE(eventually([&] { return (failed = check_plugin_host(*host)).has_value(); }));
    EXPECT_EQ(*failed, "The plugin host exited (signal: 9 (SIGKILL)).");

    auto quitting = std::make_shared<std::atomic<int>>(0);
    with.on_stop = [quitting] { quitting->fetch_add(1); };
    auto other = start(with);
    ASSERT_TRUE(other);
    const pid_t pid = other->pid();
    quit_plugin_host(*other);
    ASSERT_TRUE(eventually([&] { return !alive(pid); }));
    other.reset();
    EXPECT_EQ(quitting->load(), 0);
    EXPECT_EQ(told->load(), 1);
}

TEST_F(Link, AFrozenHeartbeatIsJudgedOnTheInjectedClockAfterMoreThanTwoSeconds) {
    base::testing::FakeClock clock;
    auto host = start_beating(clock);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host_request(*host, json::Object{{"op", "freeze"}}));
    std::this_thread::sleep_for(200ms);  // a tick already under way lands
    EXPECT_FALSE(check_plugin_host(*host));
    EXPECT_FALSE(check_plugin_host(*host));
    clock.advance(2'000'000'000);
    EXPECT_FALSE(check_plugin_host(*host)) << "exactly 2 s is still healthy";
    clock.advance(100'000'000);
    EXPECT_EQ(check_plugin_host(*host), "The plugin host stopped responding.");
    EXPECT_TRUE(host->stopped()->load());
    const pid_t pid = host->pid();
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));
}

// A stopped process (SIGSTOP) beats no more: the request waiting on it fails once the heartbeat
// has stood still for its limit on the injected clock, long before the request limit.
TEST_F(Link, ARequestToAStoppedHostFailsWithTheHeartbeatNotAtTheRequestLimit) {
    base::testing::FakeClock clock;
    auto host = start_beating(clock);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host_request(*host, json::Object{{"op", "hello"}}));  // the heartbeat is seen running
    const pid_t pid = host->pid();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(200ms);  // a beat already under way lands
    auto waiting = std::async(std::launch::async, [&] { return host_request(*host, json::Object{{"op", "params"}}); });
    // Moved in steps of 100 ms while the request waits: it ends with the heartbeat's verdict,
    // well before the 60 s request limit (the steps may run ahead of the waiting thread a little).
    // The request can end between the look at it and the wait for it on the clock, so the clock
    // moves only when the request waits on it; a request that neither ends nor waits fails.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (waiting.wait_for(2ms) != std::future_status::ready && clock.now_ns() < 30'000'000'000) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request neither ended nor waited on the clock";
        if (clock.wait_for_waiting(1, 100ms)) clock.advance(100'000'000);
    }
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    const auto failed = waiting.get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "The plugin host stopped responding.");
    EXPECT_LT(clock.now_ns(), 30'000'000'000);
    EXPECT_TRUE(host->stopped()->load());
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));  // killed with the failure
}

TEST_F(Link, ARequestPastTheLimitFailsTheHost) {
    HostOptions with = options();
    with.request_limit = 1s;
    auto host = start(with);
    ASSERT_TRUE(host);
    const auto slow = host_request(*host, json::Object{{"op", "stall"}, {"ms", 3000}});
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "The plugin didn't answer in time.");
    EXPECT_TRUE(host->stopped()->load());
    const auto later = host_request(*host, json::Object{{"op", "hello"}});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "The plugin didn't answer in time.");
    EXPECT_EQ(check_plugin_host(*host), "The plugin didn't answer in time.");
    // The process group was killed with the failure.
    const pid_t pid = host->pid();
    EXPECT_TRUE(eventually([&] { return !alive(pid); }));
}

TEST_F(Link, AHostThatIgnoresQuitIsKilledByTheReaperAndItsPathsRemoved) {
    HostOptions with = options();
    with.reaper_limit = 3s;
    auto host = start(with);
    ASSERT_TRUE(host);
    ASSERT_TRUE(testing::send_request_line(*host, json::Object{{"op", "stall"}, {"ms", 15000}}));
    const fs::path exchange = host->exchange_path(), work = host->work_dir();
    const pid_t pid = host->pid();
    const std::string started = start_time_of(pid);
    ASSERT_FALSE(started.empty());
    const auto ended_at = std::chrono::steady_clock::now();
    host.reset();
    // Looked at well inside the grace time, so that a busy machine's late wake-up still falls in it.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(alive(pid, started)) << "given its grace time";
    EXPECT_TRUE(fs::exists(exchange));
    // The grace time is 3 s; the rest of the limit is room for a loaded machine.
    ASSERT_TRUE(eventually([&] { return !alive(pid, started) && !fs::exists(exchange) && !fs::exists(work); }, 20s))
        << "alive: " << alive(pid, started) << ", exchange: " << fs::exists(exchange) << ", work folder: "
        << fs::exists(work);
    EXPECT_LT(std::chrono::steady_clock::now() - ended_at, 20s);
}

TEST_F(Link, TheExitStepEndsEveryLiveHost) {
    auto first = start(options());
    auto second = start(options());
    ASSERT_TRUE(first && second);
    EXPECT_GE(live_plugin_hosts(), 2u);
    end_plugin_hosts();
    for (PluginHost* host : {first.get(), second.get()}) {
        std::optional<std::string> failed;
        ASSERT_TRUE(eventually([&] { return (failed = check_plugin_host(*host)).has_value(); }));
        EXPECT_EQ(*failed, "The plugin host exited (signal: 9 (SIGKILL)).");
    }
    EXPECT_EQ(live_plugin_hosts(), 0u);
}

// A child made by fork starts a host in the process's own temporary folder (made by mkdtemp: no
// runtime folder) and ends normally; by then the host has ended and been reaped, and the folder
// with its exchange file and working folder is gone.
TEST(HostExit, TheProgramEndsItsHostsBeforeItsTemporaryFolderGoes) {
    base::testing::TempFolder temp{"host_exit"};
    struct Case {
        const char* name;
        bool told_to_quit;  // the link was dropped (quit, then the reaper's grace) before the end
    };
    for (const Case c : {Case{"a host still linked", false}, Case{"a host told to quit", true}}) {
        SCOPED_TRACE(c.name);
        const fs::path tmpdir = temp.path / (c.told_to_quit ? "quit" : "linked");
        fs::create_directories(tmpdir);
        int lines[2];
        ASSERT_EQ(::pipe(lines), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(lines[0]);
            ::setenv("TMPDIR", tmpdir.c_str(), 1);
            ::unsetenv("XDG_RUNTIME_DIR");
            auto started = start_plugin_host(TUNVALE_PLUGHOST, 4, 4096, HostOptions{.reaper_limit = 60s});
            if (!started) std::exit(2);
            const std::string answer = std::to_string(started->host->pid()) + " " + start_time_of(started->host->pid()) +
                                       " " + started->host->exchange_path().parent_path().string();
            if (c.told_to_quit) started->host.reset();
            (void)!::write(lines[1], answer.data(), answer.size());
            ::close(lines[1]);
            std::exit(0);
        }
        ::close(lines[1]);
        std::string answer;
        char buffer[512];
        for (ssize_t n; (n = ::read(lines[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        ::close(lines[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::istringstream fields(answer);
        pid_t host = -1;
        std::string started_at;
        fs::path folder;
        fields >> host >> started_at >> folder;
        ASSERT_GT(host, 0) << answer;
        EXPECT_EQ(folder.parent_path(), tmpdir);
        EXPECT_FALSE(alive(host, started_at)) << "the host outlived the program";
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

TEST(ExitText, NamesTheStatusOrTheSignal) {
    EXPECT_EQ(exit_status_text(W_EXITCODE(1, 0)), "exit status: 1");
    EXPECT_EQ(exit_status_text(W_EXITCODE(0, SIGSEGV)), "signal: 11 (SIGSEGV)");
    EXPECT_EQ(exit_status_text(W_EXITCODE(0, SIGKILL)), "signal: 9 (SIGKILL)");
}

}  // namespace
}  // namespace ortle::plughost
