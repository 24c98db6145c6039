/*
 * Exercises crash reporting from the failure to the answer the pages get. A failure reaches a hook
 * that writes a text report, with the context lines set earlier, into the installed folder. Other
 * functions prune, list and read those files back by their line prefixes, and the commands return
 * or delete them together with the flag for an unexpected exit. The hook's folder is shared by the
 * whole process, so a test sets it through a guard object that lets go of it again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/environment.hpp"
#include "app/lifecycle.hpp"
#include "commands/support/crash_commands.hpp"
#include "ortle/base/fatal.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/json/record/record.hpp"
#include "app/crash.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace crash_reports_test {

using namespace ortle::desktop;
namespace base = ortle::base;
namespace fs = std::filesystem;

namespace {

// The reports of this process go to `temp`'s folder until the test ends, then nowhere: later
// tests of the process would otherwise write into the removed folder and make it again.
struct ReportsIn {
    explicit ReportsIn(const fs::path& folder) { install_crash_reports(folder); }
    ~ReportsIn() { forget_crash_report_folder(); }
    // A copy would forget the folder a second time, while the original still relies on it.
    ReportsIn(const ReportsIn&) = delete;
    ReportsIn& operator=(const ReportsIn&) = delete;
};

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened reads as an
// empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. A
// missing folder throws, which fails the test.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The one report the hook wrote into `data`'s folder of reports.
std::string only_report(const fs::path& data) {
    const auto names = names_in(data / "Crash reports");
    // EXPECT does not leave the function, so the empty case still has to be handled on the next
    // line.
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : read(data / "Crash reports" / names.front());
}

std::string line_of(const std::string& report, std::string_view prefix) {
    return find_line_value(report, prefix);
}

}  // namespace

// A match has to start at the first character of a line, so the indented Time is passed over and
// "second" is found. The value is trimmed and ends before the line break, CR included. A missing
// line and an empty value both give an empty string.
TEST(CrashReports, FindLineValueTakesTheFirstLineThatBeginsWithThePrefix) {
    struct Case {
        std::string_view text, prefix, value;
    } cases[] = {
        {"Time:   x  \r\nTime: y\r\n", "Time:", "x"},
        {"  Time: indented\nTime: second", "Time:", "second"},
        {"What happened: a\r\nb", "What happened:", "a"},
        {"Thread: main", "Time:", ""},
        {"Time:", "Time:", ""},
        {"time: lower case", "Time:", ""},
        {"", "Time:", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(find_line_value(c.text, c.prefix), c.value) << c.text;
}

TEST(CrashReports, TheTextHasItsLinesInOrderWithCrLfAndTheBacktraceConverted) {
    CrashReportFields fields{"2026-12-20T06:00:00Z", "main", "two\nlines", "a.cpp:12",
                             {{"song", "0badf00d (3 tracks)"}, {"audio", "jack"}}, "#0 f\n#1 g\r\n#2 h"};
    // Every line break comes out as CR LF: the bare one inside the message gains its CR, and the
    // CR LF already in the backtrace is not doubled. Context lines follow Where in the order
    // given, and a blank line sets off the backtrace.
    EXPECT_EQ(crash_report_text(fields),
              "Tunvale crash report\r\nTime: 2026-12-20T06:00:00Z\r\nVersion: 0.1.0\r\nSystem: linux x86_64\r\n"
              "Thread: main\r\nWhat happened: two\nlines\r\nWhere: a.cpp:12\r\nsong: 0badf00d (3 tracks)\r\n"
              "audio: jack\r\n\r\nBacktrace:\r\n#0 f\r\n#1 g\r\n#2 h");
    fields.context.clear();
    EXPECT_NE(crash_report_text(fields).find("Where: a.cpp:12\r\n\r\nBacktrace:\r\n"), std::string::npos);
}

TEST(CrashReports, TheHookWritesTheThreadMessagePlaceAndContextThenCallsThePreviousHandling) {
    base::testing::TempFolder temp("crash_hook");
    // Declared after temp and so destroyed before it: the hook lets go of the folder while the
    // folder still exists.
    ReportsIn reports(temp.path);
    CrashRegistry registry;
    registry.set_crash_context("audio", "alsa · first · 48000 Hz");
    registry.set_crash_context("song", "12345678 (2 tracks)");
    registry.set_crash_context("audio", "jack · second · 44100 Hz");  // moves to the end

    struct Case {
        std::string_view name;  // how the failing thread was started
        // nullopt is a failure without a message, which the report shows as "(no message)".
        std::optional<std::string> message;
        std::string thread;
    } cases[] = {
        {"main", std::string("the check ") + std::to_string(7) + " failed", "main"},
        {"named", std::nullopt, "crash-worker"},
        {"plain", "x", "unnamed"},
    };
    for (const auto& c : cases) {
        // Each row starts without a folder of reports, so only_report can insist on exactly one
        // file.
        fs::remove_all(temp.path / "Crash reports");
        auto fail = [&] {
            // The failure is given only a view of the message. It stays valid because c lives in
            // the array and the other threads are joined before the row ends.
            base::report_failure(base::FatalFailure{c.message ? std::optional<std::string_view>(*c.message) : std::nullopt,
                                                    "where.cpp", 41});
        };
        if (c.name == "main") {
            // The name is given to the thread that runs the test itself; the other rows fail on
            // threads of their own.
            base::name_this_thread("main");
            fail();
        } else if (c.name == "named") {
            auto t = base::start_thread("crash-worker", fail);
            ASSERT_TRUE(t);
            ASSERT_TRUE(t->join());
        } else {
            // A plain std::thread is started without a name, unlike one from start_thread, so the
            // report falls back to "unnamed".
            std::thread(fail).join();
        }
        const std::string report = only_report(temp.path);
        SCOPED_TRACE(std::string(c.name));
        EXPECT_TRUE(report.starts_with("Tunvale crash report\r\nTime: ")) << report;
        EXPECT_EQ(line_of(report, "Thread:"), c.thread);
        EXPECT_EQ(line_of(report, "What happened:"), c.message.value_or("(no message)"));
        EXPECT_EQ(line_of(report, "Where:"), "where.cpp:41");
        EXPECT_EQ(line_of(report, "System:"), "linux x86_64");
        // Searching with the line breaks on both sides matches the whole line and not a part of
        // one.
        const auto song = report.find("\r\nsong: 12345678 (2 tracks)\r\n");
        // The blank line and the Backtrace heading in the pattern prove that audio is the last
        // context line.
        const auto audio = report.find("\r\naudio: jack · second · 44100 Hz\r\n\r\nBacktrace:\r\n");
        ASSERT_NE(song, std::string::npos) << report;
        ASSERT_NE(audio, std::string::npos) << report;
        // audio was set first, but setting it again moved it behind song and replaced its value,
        // which is why no "alsa" is left.
        EXPECT_LT(song, audio);
        EXPECT_EQ(report.find("alsa"), std::string::npos);
        // The time comes from the clock, so only its length of 20 characters can be checked.
        EXPECT_EQ(line_of(report, "Time:").size(), std::string("2026-12-20T06:00:00Z").size());
    }
}

TEST(CrashReports, AnExceptionEscapingAThreadIsReportedAndTheJoinerStillHearsOfIt) {
    base::testing::TempFolder temp("crash_thread");
    ReportsIn reports(temp.path);
    auto t = base::start_thread("thrower", [] { throw std::runtime_error("worker gave up"); });
    ASSERT_TRUE(t);
    // The exception that ended the thread is handed on as well as reported: join returns its text
    // as an error and does not throw it again.
    const auto joined = t->join();
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error(), "worker gave up");
    const std::string report = only_report(temp.path);
    EXPECT_EQ(line_of(report, "Thread:"), "thrower");
    EXPECT_EQ(line_of(report, "What happened:"), "worker gave up");
}

TEST(CrashReports, TwoReportsInOneMillisecondBothStay) {
    base::testing::TempFolder temp("crash_same_ms");
    const fs::path folder = temp.path / "deep" / "Crash reports";
    // The first write also makes the folder and its parent. A name already taken gets -1, then -2,
    // so no report overwrites another.
    EXPECT_EQ(write_report_file(folder, "a", 1700000000000), folder / "crash-1700000000000.txt");
    EXPECT_EQ(write_report_file(folder, "b", 1700000000000), folder / "crash-1700000000000-1.txt");
    EXPECT_EQ(write_report_file(folder, "c", 1700000000000), folder / "crash-1700000000000-2.txt");
    EXPECT_EQ(read(folder / "crash-1700000000000.txt"), "a");
    EXPECT_EQ(read(folder / "crash-1700000000000-2.txt"), "c");
}

TEST(CrashReports, PruningKeepsTheTwentyLastTxtFilesByNameAndLeavesOtherFilesAlone) {
    base::testing::TempFolder temp("crash_prune");
    const fs::path folder = temp.path / "Crash reports";
    fs::create_directories(folder);
    write(folder / "notes.txt", "mine");
    write(folder / "notes.log", "mine too");
    // Writes crash-1000.txt to crash-1019.txt, which makes 21 .txt files with notes.txt, one more
    // than pruning keeps.
    for (int i = 0; i < 20; ++i) write_report_file(folder, "r", 1000 + static_cast<std::uint64_t>(i));
    // This takes the folder of reports itself, while list_crash_reports below takes the data
    // folder above it.
    prune_crash_reports(folder);
    // 21 .txt files: the smallest name goes; notes.txt sorts after every report and is kept.
    auto names = names_in(folder);
    // These are 19 reports, notes.txt and notes.log, which pruning does not count.
    EXPECT_EQ(names.size(), 21u);
    EXPECT_EQ(std::count(names.begin(), names.end(), "crash-1000.txt"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "crash-1001.txt"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.txt"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "notes.log"), 1);

    // The listing: .txt only, newest name first, unreadable or non-UTF-8 reports left out.
    write(folder / "crash-1019.txt", "Tunvale crash report\r\nTime: 2026-01-02T03:04:05Z\r\nWhat happened:   boom  \r\n");
    write(folder / "crash-1018.txt", "What happened: \xff\xfe\r\n");
    const auto entries = list_crash_reports(temp.path);
    // Of the 20 .txt files left, crash-1018.txt drops out because its bytes are not valid UTF-8.
    // That leaves 19, and crash-1017.txt comes straight after crash-1019.txt.
    ASSERT_EQ(entries.size(), 19u);
    EXPECT_EQ(entries[0].file, (folder / "notes.txt").string());
    // notes.txt has no Time line. That gives an empty time but does not keep the file off the
    // list.
    EXPECT_EQ(entries[0].time, "");
    EXPECT_EQ(entries[1].file, (folder / "crash-1019.txt").string());
    EXPECT_EQ(entries[1].time, "2026-01-02T03:04:05Z");
    EXPECT_EQ(entries[1].message, "boom");
    EXPECT_EQ(entries[2].file, (folder / "crash-1017.txt").string());
    EXPECT_EQ(ortle::json::write_compact(entries[1]),
              R"({"file":")" + (folder / "crash-1019.txt").string() +
                  R"(","time":"2026-01-02T03:04:05Z","message":"boom"})");
}

// A report is read up to its cap: one of exactly kCrashReportMaxBytes is listed, one byte more
// is passed over like an unreadable one.
TEST(CrashReports, AReportOverTheCapIsPassedOver) {
    base::testing::TempFolder temp("crash_cap");
    const fs::path path = temp.path / "crash-1.txt";
    const std::string head = "Tunvale crash report\r\nWhat happened: boom\r\n";
    for (const std::uint64_t size : {kCrashReportMaxBytes, kCrashReportMaxBytes + 1}) {
        std::string text = head;
        // The head is subtracted from the filler, so the file has exactly the size being tested,
        // and the What happened line stays within the part that is read.
        text.append(static_cast<std::size_t>(size) - head.size(), 'x');
        write(path, text);
        const auto entry = read_crash_report(path);
        EXPECT_EQ(entry.has_value(), size <= kCrashReportMaxBytes) << size;
        if (entry) {
            EXPECT_EQ(entry->message, "boom");
        }
    }
}

TEST(CrashReports, CrashStateAndClearKeepTheFlagUntilTheReportsAreGone) {
    base::testing::TempFolder temp("crash_commands");
    const fs::path data = temp.path / "xdg";
    const fs::path reports = data / "com.nadrel.tunvale" / "Crash reports";
    // The environment is built from the given variables alone, so the commands work below the
    // temporary folder and not in the user's own data.
    const Environment env = Environment::of({{"XDG_DATA_HOME", data.string()}});
    UnexpectedExit start(true);

    auto state = crash_state_body(start, env);  // no folder of reports yet
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->unexpected_exit);
    EXPECT_TRUE(state->reports.empty());
    EXPECT_EQ(ortle::json::write_compact(*state), R"({"unexpectedExit":true,"reports":[]})");

    ASSERT_TRUE(write_report_file(reports, "What happened: x\r\n", 5));
    state = crash_state_body(start, env);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->reports.size(), 1u);
    EXPECT_EQ(state->reports[0].message, "x");
    EXPECT_TRUE(crash_state_body(start, env)->unexpected_exit);  // asking again changes nothing

    // Root is not held back by permission bits, so the refusal could not be provoked.
    if (::geteuid() != 0) {
        // A folder that cannot be emptied: the system's sentence, and the flag stays.
        ::chmod(reports.c_str(), 0500);
        // The result is stored and the write permission given back before any check: a failing
        // ASSERT leaves the test at once, and the reports could then not be removed.
        auto refused = clear_crash_reports_body(start, env);
        ::chmod(reports.c_str(), 0700);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), base::os_error_text(EACCES));
        // The flag may fall only once the deletion has succeeded; otherwise the crash would be
        // forgotten while its reports are still there.
        EXPECT_TRUE(*start.value.lock());
    }

    ASSERT_TRUE(clear_crash_reports_body(start, env));
    // The whole folder goes, not just the files in it.
    EXPECT_FALSE(fs::exists(reports));
    EXPECT_FALSE(*start.value.lock());
    UnexpectedExit again(true);
    ASSERT_TRUE(clear_crash_reports_body(again, env));  // nothing to delete: still cleared
    EXPECT_FALSE(*again.value.lock());

    // With no variables set the data folder cannot be worked out, and both commands answer with
    // the same sentence.
    const Environment homeless = Environment::of({});
    EXPECT_EQ(crash_state_body(start, homeless).error(),
              "The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.");
    EXPECT_EQ(clear_crash_reports_body(start, homeless).error(),
              "The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.");
}

TEST(CrashReports, TheCommandsAnswerThroughTheProgram) {
    // The test program has no home: both commands say so, before and without the set-up hook.
    ortle::desktop::testing::TestProgram t;
    // The text of an Outcome is JSON, so the error sentence is expected with its quotation marks.
    const Outcome no_folder{
        false, R"("The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.")"};
    EXPECT_EQ(t.call("crash_state"), no_folder);
    EXPECT_EQ(t.call("clear_crash_reports"), no_folder);
}

}  // namespace crash_reports_test
