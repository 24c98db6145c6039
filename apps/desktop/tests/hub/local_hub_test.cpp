// The local Hub server with the real `node`: each test writes a tiny src/server.js into the
// folder ORTLE_HUB_DIR names, and points the Hub address at a free loopback port.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/process.hpp"
#include "fake_clock.hpp"
#include "hub_rig.hpp"
#include "test_program.hpp"
#include "ortle/hub/error.hpp"

namespace ortle::desktop::local_hub_test {
namespace {

using testing::HubRig;

// Listens only 300 ms after node starts, so a start has to keep asking until it answers. It takes
// its port from PORT and gives the same JSON for every path, whose mode, apiVersion and
// capabilities come back in the hub_status reply.
const char* const answers_late = R"(const http = require('http');
setTimeout(() => {
  http.createServer((req, res) => {
    res.setHeader('content-type', 'application/json');
    res.end(JSON.stringify({mode: 'local-demo', apiVersion: 1, capabilities: ['accounts']}));
  }).listen(Number(process.env.PORT), '127.0.0.1');
}, 300);
)";
const char* const exits_at_once = "process.exit(1);\n";
const char* const never_answers = "setInterval(() => {}, 1000);\n";

// A loopback port nothing listens on (there is a short race with other programs; none here).
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves sin_port at 0, which asks the kernel to pick an unused port at
    // bind; getsockname then reads which one it was. The socket is closed before returning so that
    // node can bind the same port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Gone, or a zombie whose threads have all ended (a group leader shows as a zombie while its
// other threads are still ending).
bool process_gone(pid_t pid) {
    const std::filesystem::path folder = "/proc/" + std::to_string(pid);
    std::ifstream stat(folder / "stat");
    // A reaped process has no entry in /proc, so a stat file that doesn't open means it is gone.
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The line reads like "123 (node) Z ...". The name in parentheses may itself hold a ")", so
    // the search runs from the end; the state letter stands two characters after the last one.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z') return false;
    std::error_code ec;
    // A zombie leader still lists its running threads under task, so more than one entry means the
    // process is still ending. If the folder vanishes during the count, the loop stops and the
    // process counts as gone.
    std::size_t threads = 0;
    for (auto it = std::filesystem::directory_iterator(folder / "task", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++threads;
    return threads <= 1;
}

// Looks 20 times a second, so 5 seconds means 100 looks 50 ms apart. It polls /proc instead of
// calling waitpid, so it also works for a process that is not a child of this one and takes no
// exit status from the Hub.
bool gone_within_seconds(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (process_gone(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Moves a fake clock on by 100 ms whenever a start waits on it, every 40 ms of real time (so that
// the 5 s limit is some 2 s of real time, time enough for node to come up).
struct ClockMover {
    // Members are initialised in this order, and the thread starts running as soon as it is built.
    // It reads the other two, so it must stay the last member.
    base::testing::FakeClock& clock;
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop) {
            // Time stands still while nobody waits, so the clock doesn't run on past a limit once
            // the start has returned.
            if (clock.waiting() > 0) clock.advance(100'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }};
    ~ClockMover() {
        // The flag must be set before the join, as the loop has no other way to end.
        stop = true;
        thread.join();
    }
};

struct LocalHub : ::testing::Test {
    base::testing::TempFolder hub_folder{"hubdir"};
    // Picked once for each test, so that address() stays the same for the server and for every
    // call.
    std::uint16_t port = free_port();
    std::string node_path = "/usr/bin:/bin";

    // Also creates the src folder. A test that doesn't call this has a Hub folder with nothing to
    // start.
    void write_server(const char* script) {
        std::filesystem::create_directories(hub_folder.path / "src");
        std::ofstream(hub_folder.path / "src" / "server.js") << script;
    }
    std::map<std::string, std::string, std::less<>> variables(const std::string& path) const {
        return {{"ORTLE_HUB_DIR", hub_folder.path.string()}, {"PATH", path}};
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }
    std::string offline_with(const std::string& note) const {
        return std::string(hub::offline_message) + " (" + note + ")";
    }
    // Reads the child under the Hub's lock, with 0 standing for no child. It is static so that a
    // test outside this fixture can use it too.
    static pid_t held_pid(Hub& hub) {
        std::lock_guard lock(hub.lock);
        return hub.child ? hub.child->pid() : 0;
    }
};

TEST_F(LocalHub, StartsKeepsAndRestartsTheServer) {
    write_server(answers_late);
    HubRig rig(variables(node_path));
    rig.use_address(address());
    const std::string up = R"({"reachable":true,"url":")" + address() +
                           R"(","mode":"local-demo","apiVersion":1,"capabilities":["accounts"],"managed":true,"signedIn":false,"message":null})";
    EXPECT_EQ(rig.call("hub_status"), (Outcome{true, up}));
    // The same pid after the second status shows that the running server was kept, not replaced by
    // an equal one.
    const pid_t first = held_pid(rig.hub());
    ASSERT_GT(first, 0);
    EXPECT_EQ(rig.call("hub_status"), (Outcome{true, up}));
    EXPECT_EQ(held_pid(rig.hub()), first);

    ::kill(first, SIGKILL);  // from outside
    // kill returns before the process has ended. Without this wait the next status could still
    // reach the old server.
    ASSERT_TRUE(gone_within_seconds(first, 5));
    EXPECT_EQ(rig.call("hub_status"), (Outcome{true, up}));
    const pid_t second = held_pid(rig.hub());
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);

    // A new address stops the child before it is used.
    ASSERT_TRUE(rig.call("hub_set_url", R"({"url":"https://hub.example.org"})").ok);
    // No waiting here or on the next line: the child must already be gone when hub_set_url
    // returns.
    EXPECT_EQ(held_pid(rig.hub()), 0);
    EXPECT_TRUE(process_gone(second));
}

TEST_F(LocalHub, NotesAServerThatStopsAsItStarts) {
    write_server(exits_at_once);
    HubRig rig(variables(node_path));
    rig.use_address(address());
    // The exit status 1 of the script has to show up in the note, and the note inside the ordinary
    // offline error.
    const auto outcome = rig.call("hub_forums");
    EXPECT_EQ(outcome.json, hub::hub_error_json(hub::hub_error(
                                "offline", "offline", offline_with("The local Hub stopped as it started (exit status: 1).")))
                                .c_str());
    EXPECT_EQ(held_pid(rig.hub()), 0);
}

TEST_F(LocalHub, EndsAServerThatNeverAnswersAfterFiveSeconds) {
    write_server(never_answers);
    // Declared before the rig, which is given its address, so the clock is destroyed after the
    // rig.
    base::testing::FakeClock clock;
    auto parts = HubRig::no_extras();
    parts.clock = &clock;
    HubRig rig(variables(node_path), parts);
    rig.use_address(address());
    {
        // The start waits on the fake clock, so without the mover this call would not reach its
        // limit. The block joins the mover before the clock is read below.
        ClockMover mover{clock};
        const auto status = rig.call("hub_status");
        EXPECT_NE(status.json.find(R"("message":")" + offline_with("The local Hub didn't answer in time.") + "\""),
                  std::string::npos)
            << status.json;
    }
    // The mover goes in steps of 100 ms, so a limit met at 5.0 s may be overrun by a step or two
    // before the start returns; 5.3 s leaves room for that.
    EXPECT_GE(clock.now_ns(), 5'000'000'000);
    EXPECT_LT(clock.now_ns(), 5'300'000'000);
    // The child was killed and reaped: this test process has no child left.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LocalHub, KeepsTheNoteForSixtySeconds) {
    write_server(answers_late);
    base::testing::FakeClock clock;
    auto parts = HubRig::no_extras();
    parts.clock = &clock;
    // PATH is read at each start: first without node, then with it.
    auto path = std::make_shared<std::string>("/nonexistent");
    testing::RecordingEmitter events;
    // This PATH plays no part: the starts below go through the separate App, whose own lookup
    // answers for PATH.
    HubRig rig(variables("unused"), parts);
    App app(events, AppPlatform{{}, Environment([&, path](std::string_view name) -> std::optional<std::string> {
                                    if (name == "PATH") return *path;
                                    if (name == "ORTLE_HUB_DIR") return hub_folder.path.string();
                                    if (name == "XDG_DATA_HOME") return (rig.temp.path / "data").string();
                                    if (name == "HOME") return (rig.temp.path / "home").string();
                                    return std::nullopt;
                                }),
                                nullptr});
    rig.use_address(address());
    Hub& hub = rig.hub();
    // Only the sentence up to the parenthesis is compared; what follows it is left open.
    const std::string note_start = "The local Hub needs Node.js 22 or newer (";
    const auto first = ensure_local_hub(app, hub);
    ASSERT_TRUE(first.note);
    EXPECT_EQ(first.note->substr(0, note_start.size()), note_start);
    *path = node_path;
    // node can be found by now, so getting the same note again shows that it was kept and no start
    // was tried. 59.9 s is just inside the limit.
    clock.advance(59'900'000'000);
    EXPECT_EQ(ensure_local_hub(app, hub).note, first.note);  // no new attempt
    EXPECT_EQ(held_pid(hub), 0);
    // Brings the time since the note to exactly 60 s, when a start is tried again.
    clock.advance(100'000'000);
    // Started only now, so that it can't disturb the exact times above. The server answers late,
    // so this start does wait on the clock. Being declared last, the mover is joined before the
    // app, rig and clock go.
    ClockMover mover{clock};
    EXPECT_EQ(ensure_local_hub(app, hub).note, std::nullopt);
    EXPECT_GT(held_pid(hub), 0);
}

TEST_F(LocalHub, NothingToStartGivesNoNote) {
    HubRig rig(variables(node_path));  // no src/server.js in the folder
    rig.use_address(address());
    const auto local = ensure_local_hub(rig.app, rig.hub());
    EXPECT_EQ(local.note, std::nullopt);
    EXPECT_EQ(held_pid(rig.hub()), 0);
    // The plain offline error, with no note in parentheses.
    EXPECT_EQ(rig.call("hub_forums").json, hub::hub_error_json(hub::offline_error()));
}

TEST_F(LocalHub, ServerDiesWithTheProgramThatStartedIt) {
    write_server(answers_late);
    // Carries the server's pid from the helper, since only the helper's Hub knows it.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        // The helper owns a Hub with its server, then waits to be killed. Killed, it removes
        // nothing: its rig's folder is made inside the fixture's, which this process removes.
        ::close(pipe_fds[0]);
        ::setenv("TMPDIR", hub_folder.path.c_str(), 1);
        pid_t node = 0;
        {
            HubRig rig(variables(node_path));
            rig.use_address(address());
            ensure_local_hub(rig.app, rig.hub());
            node = held_pid(rig.hub());
            (void)!::write(pipe_fds[1], &node, sizeof node);
            // pause returns after a handled signal, so the loop keeps the helper from ever leaving
            // this block and running on as a second copy of the test program.
            for (;;) ::pause();
        }
    }
    ::close(pipe_fds[1]);
    pid_t node = 0;
    // Blocks until the helper has finished its start. The write end was closed on this side, so a
    // helper that dies early gives a short read here instead of an endless wait.
    ASSERT_EQ(::read(pipe_fds[0], &node, sizeof node), static_cast<ssize_t>(sizeof node));
    ::close(pipe_fds[0]);
    ASSERT_GT(node, 0);
    // Alive before the kill, so that its end afterwards can be put down to the helper's death.
    EXPECT_FALSE(process_gone(node));
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    // The server is the helper's child, so it can't be waited for here, and it may end a little
    // after the helper. Either a missing entry or a zombie will do.
    EXPECT_TRUE(gone_within_seconds(node, 5));
}

TEST(HubExit, ThirdExitStepStopsTheLocalHub) {
    testing::TestProgram test;
    Hub* hub = test.program().app().states().find<Hub>();
    ASSERT_NE(hub, nullptr);
    ChildSpec spec;
    spec.program = "/bin/sleep";
    // Far longer than the test runs, so the process is gone at the end only if the exit step
    // stopped it.
    spec.arguments = {"300"};
    auto started = start_child(spec);
    ASSERT_TRUE(started) << started.error();
    // Read before the child is moved into the Hub, after which started no longer owns it.
    const pid_t pid = (*started)->pid();
    {
        // The block lets the lock go before the exit step and held_pid, which takes it again.
        std::lock_guard lock(hub->lock);
        hub->child = std::move(*started);
    }
    test.program().lifecycle().on_exit(test.program().app());
    EXPECT_EQ(LocalHub::held_pid(*hub), 0);
    EXPECT_TRUE(process_gone(pid));
}

TEST(ChildProcess, ReportsAProgramThatCannotStart) {
    ChildSpec spec;
    spec.program = "/nonexistent/program";
    const auto started = start_child(spec);
    ASSERT_FALSE(started);
    // The failure comes back from start_child itself, not later as an exit status of the child.
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
    // This program exists, so the second failure can only come from the working folder.
    spec.program = "/bin/sh";
    spec.working_folder = "/nonexistent/folder";
    EXPECT_FALSE(start_child(spec));
}

}  // namespace
}  // namespace ortle::desktop::local_hub_test
