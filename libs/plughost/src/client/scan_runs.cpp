/*
 * Lists a plug-in's classes or presets by running a host program as a child, so that a crash or
 * hang in the plug-in ends the child and not the caller. Each listing makes a work folder, has the
 * child write a JSON file there, and lets run_listing wait, read that file and remove the folder.
 * The file's text then goes to read_scan_result or read_preset_result, which turn it into values
 * or an error. scan_plugin_file comes before this for scans and picks the program that fits the
 * binary.
 */
#include "ortle/plughost/client/scan_runs.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/spawn.hpp"
#include "ortle/base/user_temp.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "ortle/plughost/client/work_folders.hpp"

namespace ortle::plughost {

namespace fs = std::filesystem;

namespace {

// Used only when no pidfd could be opened; otherwise poll wakes the wait.
constexpr std::chrono::milliseconds poll_interval{20};
constexpr std::string_view no_preset_answer_text =
    "The preset scanner stopped without an answer (the plugin may have crashed).";

// A path's text for the user and for hashing: invalid bytes become U+FFFD.
std::string path_text(const fs::path& path) { return base::decode_utf8_lossy(path.native()); }

// How a listing child ended.
struct ChildRun {
    // `exited` also covers a child killed by a signal of its own; `status` tells the two apart.
    enum class End { exited, timed_out, not_started } end = End::exited;
    int status = 0;            // the wait status, when exited
    std::string start_error;   // the system's text, when not started
    std::optional<std::string> output;  // the result file's text, when readable and UTF-8
    bool output_too_large = false;
};

// The result file: none when it is missing, unreadable or not UTF-8; `too_large` set (and none)
// beyond the cap, which a plug-in's own writing could otherwise make unbounded.
std::optional<std::string> read_result_file(const fs::path& file, bool& too_large) {
    // O_NOFOLLOW makes the open fail when the result name is a symbolic link, and that counts as
    // no result.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) break;
        // Tested before appending, so `bytes` never grows past the cap; a file of exactly the
        // cap's size is still accepted.
        if (bytes.size() + static_cast<std::size_t>(n) > listing_result_max_bytes) {
            too_large = true;
            failed = true;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A read that failed midway gives none rather than the part already read, so a cut-off list is
    // never parsed.
    if (failed || !base::is_valid_utf8(bytes)) return std::nullopt;
    return bytes;
}

// Starts `host args…` in `folder` with its standard streams on /dev/null, in a process group of
// its own (a plug-in's helper processes end with it); the pid or the system's error text.
base::Result<pid_t> start_child(const fs::path& host, const std::vector<std::string>& args, const fs::path& folder) {
    base::SpawnSpec spec{.program = host, .args = args, .folder = folder};
    // The three entries stand for stdin, stdout and stderr. The child's answer therefore comes
    // only through the result file, and anything a plug-in prints is discarded.
    spec.streams = {base::ChildStream::null(), base::ChildStream::null(), base::ChildStream::null()};
    return base::spawn_child(spec);
}

// Ends what is left of the child's group and reaps the child, which has ended or been killed.
int reap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    // An interrupted wait is retried; stopping here would leave a zombie and a status of 0, which
    // reads as a clean exit.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Runs one listing child to its end (or its limit) and removes its folder, whatever happened.
ChildRun run_listing(const fs::path& host, const std::vector<std::string>& args, const fs::path& folder,
                     const fs::path& result_file, std::chrono::milliseconds limit) {
    ChildRun run;
    auto pid = start_child(host, args, folder);
    if (!pid) {
        run.end = ChildRun::End::not_started;
        run.start_error = pid.error();
        // The caller has already made the folder, so it has to go on this path too.
        remove_tree(folder);
        return run;
    }
    // The steady clock keeps the limit right when the system time is changed during a run.
    const auto start = std::chrono::steady_clock::now();
    // Readable once the child has ended, so that the wait ends with it; without one (an older
    // system) the child is looked at every 20 ms.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    for (;;) {
        // Looked at without reaping: while the child is a zombie its group id stays its own, so
        // the group can still be killed safely.
        siginfo_t info{};
        const int asked = ::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (asked < 0 && errno == EINTR) continue;
        // With WNOHANG, waitid also returns 0 when the child is still running, and `info` then
        // holds no pid. Comparing si_pid with the child's pid tells the two cases apart.
        if (asked == 0 && info.si_pid == *pid) {
            // The group is killed before the file is read, so helper processes still in it don't
            // go on writing meanwhile. The read must also come before remove_tree below, which
            // deletes the file.
            run.status = reap(*pid);
            run.output = read_result_file(result_file, run.output_too_large);
            break;
        }
        // Checked after the test for an ended child, so one found to have ended right at the limit
        // still counts as exited and its result is used.
        if (asked < 0 || std::chrono::steady_clock::now() - start >= limit) {
            ::kill(*pid, SIGKILL);
            reap(*pid);
            run.end = ChildRun::End::timed_out;
            break;
        }
        if (ended >= 0) {
            // The cast drops fractions, so 0.4 ms left becomes 0; adding 1 keeps poll from
            // returning at once and spinning. The clamp keeps each wait between 1 ms and 1 s: with
            // 30 s left it waits 1000 ms and then looks again.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - (std::chrono::steady_clock::now() - start));
            pollfd wait{ended, POLLIN, 0};
            (void)::poll(&wait, 1, static_cast<int>(std::clamp<std::int64_t>(left.count() + 1, 1, 1000)));
        } else {
            std::this_thread::sleep_for(poll_interval);
        }
    }
    if (ended >= 0) ::close(ended);
    remove_tree(folder);
    return run;
}

// Takes the caller's folder first, then the user's own temp folder, then the system's.
fs::path temp_folder_of(const ScanRunPlace& place) {
    if (!place.temp_folder.empty()) return place.temp_folder;
    auto folder = base::user_temp_folder();
    return folder ? *folder : fs::temp_directory_path();
}

// A missing member and one that is not a string both give an empty text, so an incomplete class
// entry is still listed.
std::string text_member(const json::Object& object, std::string_view key) {
    const json::Value* value = object.find(key);
    if (value == nullptr || !value->is_string()) return {};
    return *value->as_string();
}

// Empty parts are kept: "Fx|Reverb" gives two parts, "a||b" three, and an empty text gives one
// empty part, so the result is never empty.
std::vector<std::string> split_bars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t bar = text.find('|', from);
        if (bar == std::string::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, bar - from));
        from = bar + 1;
    }
}

// Rounds down for the messages: 1500 ms is shown as 1 s.
long long whole_seconds(std::chrono::milliseconds limit) {
    return std::chrono::duration_cast<std::chrono::seconds>(limit).count();
}

}  // namespace

// Names work folders, so it needs to be repeatable and not collision-proof. It wraps modulo 2^64:
// "ab" gives 97 * 31 + 98 = 3105, which run_plugin_scan would write as "scan-c21".
std::uint64_t scan_hash(std::string_view text) {
    std::uint64_t h = 0;
    // The cast makes bytes from 0x80 up count the same whether or not plain char is signed.
    for (const char c : text) h = h * 31 + static_cast<unsigned char>(c);
    return h;
}

// Describes a raw wait status, not an exit code: a child killed by signal 11 gives "signal: 11
// (SIGSEGV)", and one that returned 3 gives "exit code: 3".
std::string child_end_text(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        const int signal = WTERMSIG(wait_status);
        // sigabbrev_np gives the name without "SIG", or null for a number it doesn't know, where
        // the bare number has to do.
        const char* name = ::sigabbrev_np(signal);
        if (name == nullptr) return fmt::format("signal: {}", signal);
        return fmt::format("signal: {} (SIG{})", signal, name);
    }
    const auto code = static_cast<std::uint32_t>(WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : wait_status);
    if ((code & 0x80000000u) != 0) return fmt::format("exit code: 0x{:x}", code);
    return fmt::format("exit code: {}", code);
}

base::Result<std::vector<ScannedPlugin>> read_scan_result(std::string_view text, const std::string& path,
                                                          const std::string& format) {
    auto parsed = json::parse_text(text);
    if (!parsed) return base::fail("Bad scan result: " + parsed.error());
    std::vector<ScannedPlugin> plugins;
    const json::Object* object = parsed->as_object();
    // Valid JSON of an unexpected shape counts as a plug-in file with no classes, not as a
    // failure; the same goes for a missing `classes` array.
    if (object == nullptr) return plugins;
    // The child's own error text wins over any classes in the same answer.
    if (const json::Value* error = object->find("error"); error != nullptr && error->is_string()) {
        return base::fail(*error->as_string());
    }
    const json::Value* classes = object->find("classes");
    if (classes == nullptr || classes->as_array() == nullptr) return plugins;
    for (const json::Value& item : *classes->as_array()) {
        const json::Object* entry = item.as_object();
        if (entry == nullptr) continue;
        const json::Value* plugin = entry->find("plugin");
        // Only entries with `plugin` set to the boolean true are kept; a missing member or a text
        // "true" drops the entry.
        if (plugin == nullptr || plugin->as_bool() == nullptr || !*plugin->as_bool()) continue;
        const std::string sub_categories = text_member(*entry, "subCategories");
        plugins.push_back({format, path, text_member(*entry, "cid"), text_member(*entry, "name"),
                           text_member(*entry, "vendor"), text_member(*entry, "version"),
                           plugin_kind_of(sub_categories), split_bars(sub_categories)});
    }
    return plugins;
}

base::Result<PresetListing> read_preset_result(std::string_view text) {
    auto parsed = json::parse_text(text);
    if (!parsed) return base::fail(parsed.error());
    PresetListing listing;
    const json::Object* object = parsed->as_object();
    if (object == nullptr) return listing;
    if (const json::Value* error = object->find("error"); error != nullptr && error->is_string()) {
        return base::fail(*error->as_string());
    }
    // Passed on exactly as received, whatever its JSON type, so the caller has to check its shape;
    // `dirs` below is filtered to strings.
    if (const json::Value* presets = object->find("presets")) listing.presets = *presets;
    if (const json::Value* dirs = object->find("dirs"); dirs != nullptr && dirs->as_array() != nullptr) {
        for (const json::Value& dir : *dirs->as_array()) {
            if (dir.is_string()) listing.dirs.push_back(*dir.as_string());
        }
    }
    return listing;
}

base::Result<std::vector<ScannedPlugin>> scan_plugin_file(const fs::path& host, const std::optional<fs::path>& helper,
                                                          const fs::path& file, std::chrono::milliseconds limit,
                                                          const ScanRunPlace& place) {
    const std::optional<std::string> tag = plugin_binary_arch(file);
    // Refused before any child is started, so a binary that can't run here costs no wait.
    if (auto refused = cannot_run_reason(tag)) return base::fail(*refused);
    // A missing tag compares unequal, so a file of undetermined architecture that was not refused
    // goes to the ordinary host.
    if (tag == "linux-x86") {
        if (!helper) return base::fail(std::string(missing_helper_text));
        return run_plugin_scan(*helper, file, limit, place);
    }
    return run_plugin_scan(host, file, limit, place);
}

base::Result<std::vector<ScannedPlugin>> run_plugin_scan(const fs::path& host, const fs::path& file,
                                                         std::chrono::milliseconds limit, const ScanRunPlace& place) {
    const std::string path = path_text(file);
    // The folder name comes from the process id and the path's hash, so scans of one file in the
    // same process share a folder. Don't run two at once: the first to finish removes it.
    const fs::path folder = plugin_work_dir(temp_folder_of(place), fmt::format("scan-{:x}", scan_hash(path)));
    const fs::path out = folder / "classes.json";
    // The child gets the path's own bytes, while `path` has invalid ones replaced and might no
    // longer name the file.
    const ChildRun run = run_listing(host, {"--scan", file.string(), "--out", out.string()}, folder, out, limit);
    switch (run.end) {
        case ChildRun::End::not_started:
            return base::fail("Could not start the scanner: " + run.start_error);
        case ChildRun::End::timed_out:
            return base::fail(fmt::format("Took longer than {} s to load.", whole_seconds(limit)));
        case ChildRun::End::exited:
            break;
    }
    // Has to come before the test for a missing output, since an oversized file leaves `output`
    // empty too. The text states the cap as a figure, so it must change along with
    // listing_result_max_bytes.
    if (run.output_too_large) return base::fail("Bad scan result: larger than 16 MiB.");
    // The exit status matters only when there is no usable output: a child that wrote its whole
    // result and then crashed while unloading still counts as a success.
    if (!run.output) {
        const bool clean = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
        if (clean) return base::fail("No scan result.");
        return base::fail("Crashed while loading (" + child_end_text(run.status) + ").");
    }
    return read_scan_result(*run.output, path, plugin_format_of(file).value_or("vst3"));
}

base::Result<PresetListing> list_plugin_presets(const fs::path& host, std::string_view kind, const fs::path& file,
                                                std::string_view class_id, std::chrono::milliseconds limit,
                                                const ScanRunPlace& place) {
    // Kind and class id are part of the key, so listings for two classes of one file get different
    // names. The newlines keep the fields apart: "ab" with "c" doesn't give the same key as "a"
    // with "bc".
    const std::string key = fmt::format("{}\n{}\n{}", kind, path_text(file), class_id);
    const fs::path folder = plugin_work_dir(temp_folder_of(place), fmt::format("presets-{:x}", scan_hash(key)));
    const fs::path out = folder / "presets.json";
    const ChildRun run = run_listing(host,
                                     {"--presets", file.string(), "--kind", std::string(kind), "--class",
                                      std::string(class_id), "--out", out.string()},
                                     folder, out, limit);
    switch (run.end) {
        case ChildRun::End::not_started:
            return base::fail("Could not start the preset scanner: " + run.start_error);
        case ChildRun::End::timed_out:
            return base::fail(fmt::format("Listing its presets took longer than {} s.", whole_seconds(limit)));
        case ChildRun::End::exited:
            break;
    }
    if (run.output_too_large) return base::fail("The preset list is larger than 16 MiB.");
    // Unlike a scan, this gives one text for every way of ending without a usable file, and
    // `status` is not looked at.
    if (!run.output) return base::fail(std::string(no_preset_answer_text));
    return read_preset_result(*run.output);
}

}  // namespace ortle::plughost
