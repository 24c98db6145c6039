// Failures that end the process, each in a forked child: the parent reads the report it left.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ortle/base/fatal.hpp"
#include "ortle/base/thread.hpp"
#include "app/crash.hpp"
#include "temp_folder.hpp"

namespace crash_signals_test {

using namespace ortle::desktop;
namespace base = ortle::base;
namespace fs = std::filesystem;

namespace {

struct Ended {
    int status = 0;
    std::vector<std::string> reports;  // the texts, by name
};

// Runs `body` in a child that installed the crash reports into `data`, named "main"; the child
// ends with exit code 0 when the body returns.
Ended run_child(const fs::path& data, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(20);  // a child that hangs ends rather than the test
        base::name_this_thread("main");
        install_crash_reports(data);
        set_crash_context("song", "cafe0001 (1 tracks)");
        body();
        ::_exit(0);
    }
    Ended ended;
    EXPECT_GT(pid, 0);
    if (pid <= 0) return ended;
    ::waitpid(pid, &ended.status, 0);
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "Crash reports", ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        ended.reports.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return ended;
}

}  // namespace

TEST(CrashSignals, AFailedCheckASegmentationFaultAndAThrowingWorkerEachLeaveOneReport) {
    struct Case {
        std::string name;
        std::function<void()> body;
        int signal;  // 0: the child lives on and exits with 0
        std::string thread, message;
    } cases[] = {
        {"check", [] { ORTLE_CHECK(1 + 1 == 3); }, SIGABRT, "main", "check failed: 1 + 1 == 3"},
        {"segv",
         [] {
             // A page mapped without access: a real fault at an address the sanitizers take as
             // valid, so the signal reaches the handler in every build.
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             if (page == MAP_FAILED) ::_exit(4);
             *static_cast<volatile int*>(page) = 1;
         },
         SIGSEGV, "main", "SIGSEGV (invalid memory access)"},
        {"worker",
         [] {
             auto t = base::start_thread("pool-task-0", [] { throw std::runtime_error("the task threw"); });
             if (!t || t->join()) ::_exit(3);  // the exception must reach the joiner too
         },
         0, "pool-task-0", "the task threw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::testing::TempFolder temp("crash_child");
        const Ended ended = run_child(temp.path, c.body);
        if (c.signal == 0) {
            ASSERT_TRUE(WIFEXITED(ended.status));
            EXPECT_EQ(WEXITSTATUS(ended.status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(ended.status)) << ended.status;
            EXPECT_EQ(WTERMSIG(ended.status), c.signal);
        }
        ASSERT_EQ(ended.reports.size(), 1u);
        const std::string& report = ended.reports[0];
        EXPECT_TRUE(report.starts_with("Tunvale crash report\r\nTime: 20")) << report;
        EXPECT_EQ(find_line_value(report, "Thread:"), c.thread);
        EXPECT_EQ(find_line_value(report, "What happened:"), c.message);
        EXPECT_EQ(find_line_value(report, "Version:"), "0.1.0");
        EXPECT_NE(report.find("\r\nsong: cafe0001 (1 tracks)\r\n\r\nBacktrace:\r\n"), std::string::npos) << report;
        // Every line ends with CR LF, the backtrace's too.
        for (std::size_t i = report.find('\n'); i != std::string::npos; i = report.find('\n', i + 1))
            EXPECT_EQ(report[i - 1], '\r') << i;
        EXPECT_GT(report.size(), report.find("Backtrace:\r\n") + 12) << "no frames";
    }
}

}  // namespace crash_signals_test
