#pragma once
// Recovery snapshots: while the open song has unsaved changes, a background loop keeps a copy
// of it with its project in this run's folder "Recovery/{run id}" of the application data folder
// ("snapshot.ortle", a project container, and "meta.json"). The copy is written once the song
// has been quiet for 10 s, or at the latest 120 s after the first change not yet in it; the
// folder goes when the song is clean again, when no song is open, and at a clean exit. A run
// that crashed leaves its folder, which later runs list, restore or discard.
//
// Lock order: Recovery, then Docs, then Audio. A tick holds Recovery only while it probes the
// document and while it records a finished write; the copy is taken by save_snapshot under Docs
// alone, and every file is written with no lock held. A restore holds Recovery throughout, so
// no tick runs in the middle of it.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answers/support_payloads.hpp"
#include "app/document_names.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

class App;

inline constexpr std::string_view kRecoveryFolder = "Recovery";
inline constexpr std::string_view kRecoverySnapshotFile = "snapshot.ortle";
inline constexpr std::string_view kRecoveryMetaFile = "meta.json";
inline constexpr std::string_view kRecoveryMetaTemporary = "meta.json.saving";
inline constexpr std::string_view kNoRecoveryFolderText = "No recovery folder.";
inline constexpr std::string_view kRecoveryApp = "Tunvale 0.1.0";

// Which state of the open document a snapshot holds: the document, its change id (undo puts an
// earlier one back, and with it the key of a state already written) and its touch count, so
// that a change the history cannot take back (a mixer move, a plug-in parameter) is written too.
struct ChangeKey {
    std::uint64_t doc_id = 0;
    std::uint64_t change = 0;
    std::uint64_t touches = 0;
    friend bool operator==(const ChangeKey&, const ChangeKey&) = default;
};

struct ChangeProbe {
    enum class State : std::uint8_t { NoSong, Clean, Unsaved };
    State state = State::NoSong;
    ChangeKey key;
};

// Locks Docs briefly: no song, clean, or unsaved changes with the document's key. A record left
// half-changed by a failed command counts as unsaved (its last snapshot must not go).
ChangeProbe document_change_probe(Docs& docs);

// The content of "meta.json".
struct RecoveryMeta {
    std::string title;
    std::optional<std::string> original_path;  // none: a song never saved
    std::uint64_t saved_at = 0;                 // whole seconds since 1970-01-01 UTC
    std::string app;
    friend bool operator==(const RecoveryMeta&, const RecoveryMeta&) = default;
};

inline auto describe_json(json::Tag<RecoveryMeta>) {
    return json::record<RecoveryMeta>("Meta", json::field("title", &RecoveryMeta::title),
                                      json::field("originalPath", &RecoveryMeta::original_path),
                                      json::field("savedAt", &RecoveryMeta::saved_at),
                                      json::field("app", &RecoveryMeta::app));
}

// The pretty text of "meta.json" (no final line break).
std::string recovery_meta_text(const RecoveryMeta& meta);
// "title", "savedAt" and "app" required, "originalPath" missing or null for none, other keys
// skipped; a key given twice or a value of the wrong type refuses the record with the JSON
// reader's sentence.
base::Result<RecoveryMeta> read_recovery_meta(std::string_view text);

// The recovery state's fields, behind its lock.
struct RecoveryFields {
    std::optional<std::filesystem::path> dir;  // "Recovery"; none switches recovery off
    std::string run_id;                        // "{seconds since 1970}-{process id}"
    std::optional<ChangeKey> last_saved;       // the key of what this run's folder holds
    std::optional<std::int64_t> pending_since;  // monotonic ns: the first change not yet written
    std::optional<std::pair<ChangeKey, std::int64_t>> last_seen;  // the key seen last, since when
};

// The managed state: the fields, and the autosave loop's thread with its stop flag. A tick in
// progress is waited for (a bounded time) by the clean exit, and no tick writes once the flag
// is set, so a clean run never leaves a folder behind.
class Recovery {
public:
    Recovery() = default;
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;
    ~Recovery() { stop_loop(); }

    base::Guarded<RecoveryFields>::Guard lock() { return fields_.lock(); }

    // True once: the caller starts the loop and hands its thread to keep_loop. False when a loop
    // was started already or the state is stopped.
    bool claim_loop();
    void keep_loop(base::Thread thread);
    // Sets the stop flag and wakes the loop; then waits for the loop's thread to end.
    void stop_loop();

    // For the loop: the flag, the wait for the next tick and the mark of a tick in progress.
    bool stopping();
    // Waits on `clock` until `deadline_ns` or the stop flag; true when stopped.
    bool wait_for_tick(base::Clock& clock, std::int64_t deadline_ns);
    // Marks a tick begun (false, and nothing marked, once stopping) or ended.
    bool begin_tick();
    void end_tick();
    // Sets the stop flag and waits until no tick is in progress, at most `limit_ns` on `clock`.
    void stop_ticks(base::Clock& clock, std::int64_t limit_ns);

private:
    base::Guarded<RecoveryFields> fields_;
    std::mutex loop_mutex_;
    std::condition_variable loop_changed_;
    bool stop_ = false;
    bool ticking_ = false;
    bool claimed_ = false;
    base::Thread thread_;
};

// This run's id from the wall clock's seconds (0 before 1970) and the process id.
std::string recovery_run_id(std::int64_t unix_seconds, long process_id);

// Fills Recovery (the folder from the application data folder, none when that does not
// resolve; nothing is created) and starts the thread "ortle-autosave" running autosave_loop.
void init_recovery(App& app);
// Every 5 s on `clock` until stopped: one tick (autosave_snapshot).
void autosave_loop(Recovery& recovery, Docs& docs, base::Clock& clock);
// One tick at monotonic `now_ns`; the wall clock gives "savedAt". Every failure is swallowed;
// what this run's folder holds is recorded only after a complete write.
void autosave_snapshot(Recovery& recovery, Docs& docs, std::int64_t now_ns);

// The entry folder of `id` for discard and restore (with Recovery locked): "No recovery
// folder." without one; "No recovered song {id}." for an empty id, this run's id, an id with
// anything but ASCII letters, digits and "-", or a folder without a regular "meta.json".
base::Result<std::filesystem::path> resolve_recovery_entry(const RecoveryFields& fields, std::string_view id);

// The entry of one folder of "Recovery": its "meta.json" read, and a regular "snapshot.ortle"
// beside it; none otherwise.
std::optional<RecoveryEntry> read_recovery_entry(const std::filesystem::path& folder);
// The entries of `root` but the current run's, newest "savedAt" first, equal ones in listing
// order; what cannot be listed or read is left out.
std::vector<RecoveryEntry> list_recovery_entries(const std::filesystem::path& root, std::string_view current);

std::vector<RecoveryEntry> recovery_list(Recovery& recovery);
base::Result<void> recovery_discard(Recovery& recovery, std::string_view id);
// Opens the entry as the open document (unsaved, with its original path and a warning) and
// makes its folder this run's; "Could not read the recovered song: {}" when it cannot be read,
// and then nothing has changed.
base::Result<DocumentView> restore_recovery_entry(Recovery& recovery, Docs& docs, std::string_view id);
// Stops the loop (a tick in progress is waited for, bounded) and deletes this run's folder.
void recovery_clean_exit(App& app);
void recovery_clean_exit(Recovery& recovery);

}  // namespace ortle::desktop
