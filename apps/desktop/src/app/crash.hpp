#pragma once
// Crash reports: the process-wide context registry and report folder, the hook that writes
// "crash-{ms}.txt" into the application data folder's "Crash reports" for every fatal failure
// (failed checks, exceptions escaping a thread or a command, and the fatal signals), the pruning
// to the 20 newest, and the listing the front end reads.
//
// The registry and the folder are taken only with a try-acquire (an atomic flag, which a
// signal handler may use too): a busy one degrades a report (no context lines) or skips it (no
// file), and set_crash_context drops its value.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kCrashReportsFolder = "Crash reports";
inline constexpr std::size_t kCrashReportsKept = 20;
// The most bytes of a report that are read (listing, diagnostics): a report the program writes is
// a few kilobytes, so a larger file in the folder is no report of its own.
inline constexpr std::uint64_t kCrashReportMaxBytes = std::uint64_t{16} << 20;

// One report as crash_state gives it: the report's full path and its Time and What happened.
struct CrashReportEntry {
    std::string file;
    std::string time;
    std::string message;
};
inline auto describe_json(json::Tag<CrashReportEntry>) {
    return json::record<CrashReportEntry>("CrashReportEntry", json::field("file", &CrashReportEntry::file),
                                          json::field("time", &CrashReportEntry::time),
                                          json::field("message", &CrashReportEntry::message));
}

// The reply of crash_state.
struct CrashState {
    bool unexpected_exit = false;
    std::vector<CrashReportEntry> reports;  // newest first
};
inline auto describe_json(json::Tag<CrashState>) {
    return json::record<CrashState>("CrashState", json::field("unexpectedExit", &CrashState::unexpected_exit),
                                    json::field("reports", &CrashState::reports));
}

// What one report says, before it is laid out.
struct CrashReportFields {
    std::string time;                                          // YYYY-MM-DDTHH:MM:SSZ
    std::string thread;                                        // "unnamed" for a thread without a name
    std::string message;                                       // "(no message)" for none
    std::string where;                                         // file:line
    std::vector<std::pair<std::string, std::string>> context;  // in registry order
    std::string backtrace;                                     // one frame per line, LF or CR LF
};

// The report's text: CR LF lines, the backtrace's line ends converted, nothing else changed.
std::string crash_report_text(const CrashReportFields& fields);

// Records or replaces the context line `name` (moved to the end); dropped when the registry is
// busy or was left by a failing holder.
void set_crash_context(std::string_view name, std::string_view value);
// A copy of the registry in order; none when it is busy or was left by a failing holder.
std::optional<std::vector<std::pair<std::string, std::string>>> crash_context_lines();

// The registry behind the document's and the audio side's seam.
class CrashRegistry final : public CrashContext {
public:
    void set_crash_context(std::string_view name, std::string_view text) override;
};

// Stores the application data folder as the place of reports (waiting for the slot), then,
// the first time only, installs the crash hook before the fatal-failure handling it keeps and
// the signal handlers. Also prunes the folder (reports written by a signal are pruned here).
void install_crash_reports(const std::filesystem::path& data_folder);
// Forgets the place of reports (the hook and the handlers stay): nothing is written until
// install_crash_reports names a folder again. For a test whose folder goes before its process.
void forget_crash_report_folder();

// The hook's work without the previous handling: builds the report and writes it into the
// folder of the slot, then prunes. Nothing is written when the slot is busy or empty.
void write_crash_report(std::optional<std::string_view> message, std::string_view file, std::uint32_t line);

// Writes `text` under "crash-{ms}.txt" in `folder` (made with its parents), never over another
// report: a name taken already gets "-1", "-2" … before ".txt". The path written, or none.
std::optional<std::filesystem::path> write_report_file(const std::filesystem::path& folder, std::string_view text,
                                                       std::uint64_t unix_ms);

// Deletes the oldest ".txt" files (by name, byte order) of `folder` until `keep` remain.
void prune_crash_reports(const std::filesystem::path& folder, std::size_t keep = kCrashReportsKept);

// The reports of the application data folder's "Crash reports", newest first.
std::vector<CrashReportEntry> list_crash_reports(const std::filesystem::path& data_folder);
// One report; none when it cannot be read, is larger than kCrashReportMaxBytes (no more than that
// and one piece is ever read) or is not valid UTF-8.
std::optional<CrashReportEntry> read_crash_report(const std::filesystem::path& path);
// The trimmed rest of the first line (split at LF, one CR before it dropped) that begins with
// `prefix`; empty when none does.
std::string find_line_value(std::string_view text, std::string_view prefix);

// Milliseconds since 1970 now (0 before 1970).
std::uint64_t unix_ms_now();

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT (crash_signals.cpp), once
// per process: later calls do nothing. The program installs them before anything starts the
// add-ins' script engine, whose own fault handlers must come after them.
void install_crash_signal_handlers();
// Tells the signal handlers where reports go: `folder` is copied into their reserved buffer.
void set_signal_report_folder(const std::filesystem::path& folder);
// Tells them that reports go nowhere.
void clear_signal_report_folder();

namespace detail {
// For the signal handlers: appends the context lines ("name: value" CR LF) to `out` from
// `length` on, as far as `capacity` allows, when the registry is free; no allocation.
void append_context_lines(char* out, std::size_t& length, std::size_t capacity);
}  // namespace detail

}  // namespace ortle::desktop
