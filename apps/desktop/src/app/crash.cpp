/*
 * Collects what is known about a fatal failure, lays it out as text and keeps the resulting files
 * in a folder, from which it also lists them. install_crash_reports must name that folder first;
 * it then puts a hook in front of the existing fatal handling. On a failure the hook calls
 * write_crash_report, which gathers the fields, formats them, writes a new file and prunes old
 * ones. The context registry and the folder slot are shared by the whole process, each behind its
 * own flag, and the reporting path only tries those flags, since the failing thread may be the
 * holder.
 */
#include "app/crash.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "ortle/base/fatal.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/project/clips/recorded_takes.hpp"

namespace ortle::desktop {

namespace {

// A lock that is only ever tried. A holder that fails while holding it never lets it go, so
// later tries see it as busy, as they should for a value that may be half-changed.
class TryFlag {
public:
    // test_and_set returns the earlier value, so false means this caller took the flag. The
    // acquire order pairs with the release in release(), which makes the last holder's changes
    // visible here.
    bool try_acquire() { return !held_.test_and_set(std::memory_order_acquire); }
    void release() { held_.clear(std::memory_order_release); }
    // For setting or clearing the folder outside a failure. The wait has no limit, so a holder
    // that never releases would block the caller for good.
    void acquire_waiting() {
        while (!try_acquire()) ::usleep(100);
    }

private:
    std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

struct Registry {
    TryFlag flag;
    std::vector<std::pair<std::string, std::string>> entries;
};

Registry& registry() {
    static Registry* r = new Registry;  // lives on past static destruction: the hook may still run
    return *r;
}

struct FolderSlot {
    TryFlag flag;
    // Empty means that reports go nowhere.
    std::optional<std::filesystem::path> folder;
};

FolderSlot& folder_slot() {
    static FolderSlot* slot = new FolderSlot;
    return *slot;
}

// Set by the first install and never cleared, so the hook can't be chained in front of itself and
// write a report twice.
std::atomic<bool> hook_installed{false};

std::string backtrace_text() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::string text;
    if (count <= 0) return text;
    // backtrace_symbols returns one malloc'd block that holds both the pointers and the strings,
    // so a single free releases it all. When it returns null, each frame still gets a "?" line.
    std::unique_ptr<char*, decltype(&std::free)> names(::backtrace_symbols(frames, count), &std::free);
    for (int i = 0; i < count; ++i) {
        text += names ? names.get()[i] : "?";
        text += '\n';
    }
    return text;
}

bool is_txt(const std::filesystem::path& path) { return path.extension() == ".txt"; }

// `listed` tells a folder that couldn't be opened from an empty one. An error part way through
// keeps the names found so far.
std::vector<std::filesystem::path> txt_files(const std::filesystem::path& folder, bool& listed) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    listed = !ec;
    if (ec) return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (is_txt(it->path())) files.push_back(it->path());
    }
    // Byte order is time order as long as the millisecond counts have the same number of digits:
    // crash-1700000000001.txt comes after crash-1700000000000.txt. Pruning and listing both rely
    // on this.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return files;
}

}  // namespace

// read_crash_report finds its values by the labels "Time:" and "What happened:", so a change of
// either label here must be made there and in the signal handlers' report too.
std::string crash_report_text(const CrashReportFields& f) {
    std::string out;
    auto line = [&out](std::string_view a, std::string_view b = {}) {
        out.append(a).append(b).append("\r\n");
    };
    line("Tunvale crash report");
    line("Time: ", f.time);
    line("Version: 0.1.0");
    line("System: linux x86_64");
    line("Thread: ", f.thread);
    line("What happened: ", f.message);
    line("Where: ", f.where);
    for (const auto& [name, value] : f.context) {
        out.append(name).append(": ").append(value).append("\r\n");
    }
    line("");
    line("Backtrace:");
    for (std::size_t i = 0; i < f.backtrace.size(); ++i) {
        const char c = f.backtrace[i];
        // Drops the CR of an existing CR LF, since the LF that follows adds its own: "a\r\nb\n"
        // becomes "a\r\nb\r\n". A CR without an LF after it is kept.
        if (c == '\r' && i + 1 < f.backtrace.size() && f.backtrace[i + 1] == '\n') continue;
        if (c == '\n') out.append("\r\n");
        else out.push_back(c);
    }
    return out;
}

void set_crash_context(std::string_view name, std::string_view value) {
    Registry& r = registry();
    if (!r.flag.try_acquire()) return;
    // An allocation failure here leaves the flag held: the registry counts as abandoned.
    auto& entries = r.entries;
    // Erasing before appending keeps names unique and puts the latest change last: with A and B
    // stored, setting A again gives B, A.
    std::erase_if(entries, [name](const auto& e) { return e.first == name; });
    entries.emplace_back(std::string(name), std::string(value));
    r.flag.release();
}

std::optional<std::vector<std::pair<std::string, std::string>>> crash_context_lines() {
    Registry& r = registry();
    if (!r.flag.try_acquire()) return std::nullopt;
    std::optional<std::vector<std::pair<std::string, std::string>>> copy;
    // Copying doesn't change the entries, so after a failed allocation the registry is still whole
    // and the flag can be released; the caller just gets no lines.
    try {
        copy = r.entries;
    } catch (...) {
        copy.reset();
    }
    r.flag.release();
    return copy;
}

void detail::append_context_lines(char* out, std::size_t& length, std::size_t capacity) {
    Registry& r = registry();
    // The signal may have interrupted the very thread that holds the flag; waiting here would then
    // never end.
    if (!r.flag.try_acquire()) return;
    auto put = [&](std::string_view text) {
        // Cuts the text to the room left: with a capacity of 65536 and a length of 65530, a
        // 10-byte text adds 6 bytes. `length` must not exceed `capacity` on entry, or the unsigned
        // subtraction wraps.
        const std::size_t n = std::min(text.size(), capacity - length);
        std::copy_n(text.data(), n, out + length);
        length += n;
    };
    for (const auto& [name, value] : r.entries) {
        put(name);
        put(": ");
        put(value);
        put("\r\n");
    }
    r.flag.release();
}

void CrashRegistry::set_crash_context(std::string_view name, std::string_view text) {
    desktop::set_crash_context(name, text);
}

std::uint64_t unix_ms_now() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::optional<std::filesystem::path> write_report_file(const std::filesystem::path& folder, std::string_view text,
                                                       std::uint64_t unix_ms) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::nullopt;
    const std::string stem = "crash-" + std::to_string(unix_ms);
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path path = folder / (n == 0 ? stem + ".txt" : stem + "-" + std::to_string(n) + ".txt");
        // O_EXCL makes the test for a taken name and the creation one step, so two writers in the
        // same millisecond can't share a file: the second gets EEXIST and tries "-1". Other errors
        // give up at once, as does running out of names after "-999".
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        std::size_t done = 0;
        // write may take only part of the text, so the loop goes on from the bytes already written
        // and repeats a call that a signal interrupted.
        while (done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        ::close(fd);
        return path;
    }
    return std::nullopt;
}

void prune_crash_reports(const std::filesystem::path& folder, std::size_t keep) {
    bool listed = false;
    auto files = txt_files(folder, listed);
    if (!listed) return;
    std::size_t remaining = files.size();
    for (const auto& path : files) {
        if (remaining <= keep) break;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        // Counts the file even if its removal failed, so that a newer report isn't deleted in its
        // place. With 23 files and 20 to keep, the three oldest are tried and the loop ends.
        --remaining;
    }
}

// Lets no exception out, so the hook can go on to the previous handling even when the report
// fails.
void write_crash_report(std::optional<std::string_view> message, std::string_view file, std::uint32_t line) {
    try {
        CrashReportFields fields;
        fields.message = message ? std::string(*message) : "(no message)";
        fields.where = std::string(file) + ":" + std::to_string(line);
        const char* name = base::this_thread_name();
        fields.thread = name != nullptr ? name : "unnamed";
        fields.backtrace = backtrace_text();
        if (auto lines = crash_context_lines()) fields.context = std::move(*lines);
        fields.time = project::utc_timestamp();
        const std::string text = crash_report_text(fields);

        FolderSlot& slot = folder_slot();
        // The text is finished before the slot is taken, and the slot is released before any file
        // work, so it's held just long enough to copy the path.
        if (!slot.flag.try_acquire()) return;
        std::optional<std::filesystem::path> data;
        try {
            data = slot.folder;
        } catch (...) {
        }
        slot.flag.release();
        if (!data) return;
        const std::filesystem::path folder = *data / std::string(kCrashReportsFolder);
        if (write_report_file(folder, text, unix_ms_now())) prune_crash_reports(folder);
    } catch (...) {
        // A report that cannot be made (no memory) simply does not appear.
    }
}

void install_crash_reports(const std::filesystem::path& data_folder) {
    FolderSlot& slot = folder_slot();
    slot.flag.acquire_waiting();
    // An exception leaving here would keep the flag held, and the next acquire_waiting would never
    // return.
    try {
        slot.folder = data_folder;
    } catch (...) {
    }
    slot.flag.release();
    const std::filesystem::path reports = data_folder / std::string(kCrashReportsFolder);
    set_signal_report_folder(reports);
    prune_crash_reports(reports);
    // Later calls end here: they have changed the folder and pruned it, but the hook and handlers
    // stay as they are.
    if (hook_installed.exchange(true)) return;
    // The earlier handling is known only once replace_fatal_handling returns, after the lambda has
    // been made, so both share this object, which is filled in afterwards.
    auto previous = std::make_shared<base::FatalHandling>();
    *previous = base::replace_fatal_handling([previous](const base::FatalFailure& failure) {
        write_crash_report(failure.message, failure.file, failure.line);
        if (*previous) (*previous)(failure);
    });
    install_crash_signal_handlers();
}

void forget_crash_report_folder() {
    FolderSlot& slot = folder_slot();
    slot.flag.acquire_waiting();
    slot.folder.reset();
    slot.flag.release();
    clear_signal_report_folder();
}

std::vector<CrashReportEntry> list_crash_reports(const std::filesystem::path& data_folder) {
    bool listed = false;
    auto files = txt_files(data_folder / std::string(kCrashReportsFolder), listed);
    std::vector<CrashReportEntry> entries;
    // The names are sorted oldest first, so walking backwards gives the newest first. A file that
    // read_crash_report turns down is left out of the list.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (auto entry = read_crash_report(*it)) entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<CrashReportEntry> read_crash_report(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in pieces up to the cap, whatever size the file claims or grows to meanwhile.
    std::string text;
    std::array<char, 65536> piece{};
    // The last, short piece makes read fail but still leaves a count, hence the second test: a
    // file of 70000 bytes comes as 65536 and then 4464, and the next read gives 0 and ends the
    // loop.
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
        text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > kCrashReportMaxBytes) return std::nullopt;
    }
    if (in.bad() || !base::is_valid_utf8(text)) return std::nullopt;
    return CrashReportEntry{base::decode_utf8_lossy(path.native()), find_line_value(text, "Time:"),
                            find_line_value(text, "What happened:")};
}

std::string find_line_value(std::string_view text, std::string_view prefix) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // The first match wins, so a context entry that is also named "Time", coming later in the
        // report, doesn't replace the report's own line.
        if (line.starts_with(prefix)) return std::string(base::trim_white_space(line.substr(prefix.size())));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace ortle::desktop
