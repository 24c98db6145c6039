#include "support/recovery.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include "app/app.hpp"
#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/save_copy.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/container/project_file.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kWatchTickNs = 5 * kNsPerSecond;
constexpr std::int64_t kQuietSeconds = 10;
constexpr std::int64_t kLongestPendingSeconds = 119;  // more than this: at least 120 s
// A clean exit waits this long for a tick that is writing.
constexpr auto kExitWait = std::chrono::seconds(10);
// Far above any real "meta.json"; a larger file is not one.
constexpr std::uintmax_t kMaxMetaBytes = 1u << 20;

// Whole seconds from `from` to `to`, 0 when the clock went back.
std::int64_t whole_seconds(std::int64_t from, std::int64_t to) { return to > from ? (to - from) / kNsPerSecond : 0; }

std::uint64_t seconds_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

void remove_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
}

bool folder_exists(const fs::path& folder) {
    std::error_code ec;
    return fs::symlink_status(folder, ec).type() != fs::file_type::not_found && !ec;
}

bool is_regular(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The whole of "meta.json" in `folder`, or the system's error text.
base::Result<std::string> read_meta_file(const fs::path& folder) {
    const fs::path path = folder / std::string(kRecoveryMetaFile);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    if (size > kMaxMetaBytes) return base::fail(base::os_error_text(EFBIG));
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::fail(base::os_error_text(errno != 0 ? errno : EIO));
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.gcount() != static_cast<std::streamsize>(text.size())) return base::fail(base::os_error_text(EIO));
    return text;
}

bool valid_entry_id(std::string_view id) {
    if (id.empty()) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string no_entry(std::string_view id) { return base::fill("No recovered song {}.", id); }

// Writes the copy into the run folder: the folder, the container, then "meta.json" through its
// temporary name. False at the first step that fails, or when the loop was stopped meanwhile
// (then the folder goes again: a clean exit may have deleted it already).
bool write_snapshot(Recovery& recovery, const fs::path& run_folder, const SaveSnapshot& copy) {
    std::error_code ec;
    fs::create_directories(run_folder, ec);
    if (ec) return false;
    if (!project::save_project(run_folder / std::string(kRecoverySnapshotFile), copy.song_bytes, copy.project))
        return false;
    const RecoveryMeta meta{copy.title, copy.path, seconds_since_epoch(), std::string(kRecoveryApp)};
    const std::string text = recovery_meta_text(meta);
    if (recovery.stopping()) {
        remove_folder(run_folder);
        return false;
    }
    return base::write_file_safely(run_folder / std::string(kRecoveryMetaFile),
                                   run_folder / std::string(kRecoveryMetaTemporary), bytes_of(text))
        .has_value();
}

}  // namespace

ChangeProbe document_change_probe(Docs& docs) {
    auto guard = docs.lock();
    if (!guard->has_value()) return {};
    const OpenDocument& d = **guard;
    const ChangeKey key{d.doc_id, d.change, d.touch_count};
    const bool unsaved = guard.poisoned() || is_dirty(d);
    return ChangeProbe{unsaved ? ChangeProbe::State::Unsaved : ChangeProbe::State::Clean, key};
}

std::string recovery_meta_text(const RecoveryMeta& meta) { return json::write_pretty(meta); }

base::Result<RecoveryMeta> read_recovery_meta(std::string_view text) { return json::read_text<RecoveryMeta>(text); }

bool Recovery::claim_loop() {
    std::lock_guard lock(loop_mutex_);
    if (claimed_ || stop_) return false;
    claimed_ = true;
    return true;
}

void Recovery::keep_loop(base::Thread thread) {
    {
        std::lock_guard lock(loop_mutex_);
        if (!stop_) {
            thread_ = std::move(thread);
            return;
        }
    }
    // Stopped while the thread was being started: it ends at its first wait.
    (void)thread.join();
}

void Recovery::stop_loop() {
    base::Thread thread;
    {
        std::lock_guard lock(loop_mutex_);
        stop_ = true;
        thread = std::move(thread_);
    }
    loop_changed_.notify_all();
    if (thread.joinable()) (void)thread.join();
}

bool Recovery::stopping() {
    std::lock_guard lock(loop_mutex_);
    return stop_;
}

bool Recovery::wait_for_tick(base::Clock& clock, std::int64_t deadline_ns) {
    std::unique_lock lock(loop_mutex_);
    while (!stop_ && clock.now_ns() < deadline_ns) clock.wait_until(loop_changed_, lock, deadline_ns);
    return stop_;
}

bool Recovery::begin_tick() {
    std::lock_guard lock(loop_mutex_);
    if (stop_) return false;
    ticking_ = true;
    return true;
}

void Recovery::end_tick() {
    {
        std::lock_guard lock(loop_mutex_);
        ticking_ = false;
    }
    loop_changed_.notify_all();
}

void Recovery::stop_ticks(base::Clock& clock, std::int64_t limit_ns) {
    std::unique_lock lock(loop_mutex_);
    stop_ = true;
    loop_changed_.notify_all();
    const std::int64_t deadline = clock.now_ns() + limit_ns;
    while (ticking_ && clock.now_ns() < deadline) clock.wait_until(loop_changed_, lock, deadline);
}

std::string recovery_run_id(std::int64_t unix_seconds, long process_id) {
    return base::fill("{}-{}", unix_seconds > 0 ? unix_seconds : 0, process_id);
}

void init_recovery(App& app) {
    auto* recovery = app.states().find<Recovery>();
    auto* docs = app.states().find<Docs>();
    if (!recovery || !docs) return;
    {
        auto fields = recovery->lock();
        if (auto folder = app_data_folder(app.environment())) fields->dir = *folder / std::string(kRecoveryFolder);
        fields->run_id = recovery_run_id(static_cast<std::int64_t>(seconds_since_epoch()), static_cast<long>(::getpid()));
    }
    if (!recovery->claim_loop()) return;
    auto thread = base::start_thread("ortle-autosave", [recovery, docs] {
        autosave_loop(*recovery, *docs, base::real_clock());
    });
    if (thread) recovery->keep_loop(std::move(*thread));
}

void autosave_loop(Recovery& recovery, Docs& docs, base::Clock& clock) {
    std::int64_t deadline = clock.now_ns() + kWatchTickNs;
    while (!recovery.wait_for_tick(clock, deadline)) {
        if (recovery.begin_tick()) {
            try {
                autosave_snapshot(recovery, docs, clock.now_ns());
            } catch (const std::exception&) {
                // A failed tick is tried again on the next one.
            }
            recovery.end_tick();
        }
        deadline = clock.now_ns() + kWatchTickNs;
    }
}

void autosave_snapshot(Recovery& recovery, Docs& docs, std::int64_t now_ns) {
    fs::path run_folder;
    ChangeKey key;
    {
        auto fields = recovery.lock();
        if (!fields->dir) return;
        run_folder = *fields->dir / fields->run_id;
        const ChangeProbe probe = document_change_probe(docs);
        if (probe.state != ChangeProbe::State::Unsaved) {
            const bool had = fields->last_saved.has_value();
            fields->last_saved.reset();
            if (had || folder_exists(run_folder)) remove_folder(run_folder);
            fields->pending_since.reset();
            return;
        }
        key = probe.key;
        if (!fields->last_seen || fields->last_seen->first != key) fields->last_seen = std::pair{key, now_ns};
        const bool changed = !fields->last_saved || *fields->last_saved != key;
        if (changed && !fields->pending_since) fields->pending_since = now_ns;
        const bool due = changed && (whole_seconds(fields->last_seen->second, now_ns) >= kQuietSeconds ||
                                     whole_seconds(*fields->pending_since, now_ns) > kLongestPendingSeconds);
        if (!due) return;
    }
    auto copy = save_snapshot(docs);
    if (!copy) return;
    if (!write_snapshot(recovery, run_folder, *copy)) return;
    auto fields = recovery.lock();
    fields->last_saved = key;
    fields->pending_since.reset();
}

base::Result<fs::path> resolve_recovery_entry(const RecoveryFields& fields, std::string_view id) {
    if (!fields.dir) return base::fail(std::string(kNoRecoveryFolderText));
    if (!valid_entry_id(id) || id == fields.run_id) return base::fail(no_entry(id));
    fs::path folder = *fields.dir / std::string(id);
    if (!is_regular(folder / std::string(kRecoveryMetaFile))) return base::fail(no_entry(id));
    return folder;
}

std::optional<RecoveryEntry> read_recovery_entry(const fs::path& folder) {
    if (!is_regular(folder / std::string(kRecoveryMetaFile))) return std::nullopt;
    auto text = read_meta_file(folder);
    if (!text) return std::nullopt;
    auto meta = read_recovery_meta(*text);
    if (!meta) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(folder / std::string(kRecoverySnapshotFile), ec)) return std::nullopt;
    return RecoveryEntry{base::decode_utf8_lossy(folder.filename().string()), std::move(meta->title),
                         std::move(meta->original_path), meta->saved_at, std::move(meta->app)};
}

std::vector<RecoveryEntry> list_recovery_entries(const fs::path& root, std::string_view current) {
    std::vector<RecoveryEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path folder = it->path();
        if (base::decode_utf8_lossy(folder.filename().string()) == current) continue;
        if (auto entry = read_recovery_entry(folder)) entries.push_back(std::move(*entry));
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecoveryEntry& a, const RecoveryEntry& b) { return a.saved_at > b.saved_at; });
    return entries;
}

std::vector<RecoveryEntry> recovery_list(Recovery& recovery) {
    auto fields = recovery.lock();
    if (!fields->dir) return {};
    return list_recovery_entries(*fields->dir, fields->run_id);
}

base::Result<void> recovery_discard(Recovery& recovery, std::string_view id) {
    fs::path folder;
    {
        auto fields = recovery.lock();
        ORTLE_TAKE(resolved, resolve_recovery_entry(*fields, id));
        folder = std::move(resolved);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    return {};
}

base::Result<DocumentView> restore_recovery_entry(Recovery& recovery, Docs& docs, std::string_view id) {
    auto fields = recovery.lock();
    ORTLE_TAKE(resolved, resolve_recovery_entry(*fields, id));
    const fs::path folder = std::move(resolved);

    constexpr std::string_view kCannotRead = "Could not read the recovered song: ";
    auto text = read_meta_file(folder);
    if (!text) return base::fail(std::string(kCannotRead) + text.error());
    auto meta = read_recovery_meta(*text);
    if (!meta) return base::fail(std::string(kCannotRead) + meta.error());
    auto opened = project::open_project(folder / std::string(kRecoverySnapshotFile));
    if (!opened) return base::fail(std::string(kCannotRead) + project::project_error_text(opened.error()));

    if (fields->dir) {
        const fs::path own = *fields->dir / fields->run_id;
        remove_folder(own);
        std::error_code ec;
        fs::rename(folder, own, ec);
    }

    std::vector<std::string> warnings{
        base::fill("Recovered unsaved changes to {} \u2014 save to keep them.", meta->title)};
    OpenDocument record = new_document_state(core::edit_session_from_song(std::move(opened->song)),
                                             std::move(meta->original_path), std::move(warnings),
                                             std::move(opened->project));
    return install_document(docs, std::move(record), InstallOptions{.apply_practice = true, .never_saved = true});
}

void recovery_clean_exit(Recovery& recovery) {
    recovery.stop_ticks(base::real_clock(),
                        std::chrono::duration_cast<std::chrono::nanoseconds>(kExitWait).count());
    auto fields = recovery.lock();
    if (fields->dir) remove_folder(*fields->dir / fields->run_id);
}

void recovery_clean_exit(App& app) {
    if (auto* recovery = app.states().find<Recovery>()) recovery_clean_exit(*recovery);
}

}  // namespace ortle::desktop
