#pragma once
// `Docs`, the managed state that holds the one open document: a lock around the record (empty
// while no song is open), the install lock that serialises installations, the document's link
// to the audio side, the plug-in slots, crash reporting and the effect catalogue, and the
// application handle through which `document-changed` reaches the windows.
//
// Lock order: the install lock, then Docs, then the audio side's own lock (taken inside each of
// its operations). A push of the open document runs under Docs and never takes the install lock.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ortle/base/clock.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/crash_context.hpp"
#include "ortle/document/document_audio.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/plugin_slots.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"

namespace ortle::document {

// The port through which the open document tells the program's windows that it changed; the
// application implements it (app/document_events.hpp), so the document knows no window.
class DocumentEvents {
public:
    virtual ~DocumentEvents() = default;
    // The open document changed: its id, change stamp and whether it is shared. Called with Docs
    // held, from whichever thread changed it.
    virtual void document_changed(const DocumentChanged& change) const = 0;
};

// The refusal of every document operation while no song is open.
inline constexpr std::string_view kNoSongOpen = "No song is open.";
// The refusal while the record may be half-changed by a command that failed inside it; opening
// or creating a document puts it right.
inline constexpr std::string_view kDocumentPoisoned =
    "The open song was left unfinished by a failed command; open it again.";

// What the open document reaches beyond itself, and the count of the pushes that sent the open
// document to the audio side.
class DocumentEngine {
public:
    struct Parts {
        DocumentAudio& audio;
        PluginSlots& slots;
        CrashContext& crash;
        // The built-in effect catalogue; none: an empty list.
        std::function<std::vector<EffectInfo>()> catalogue;
        // Where the audio of documents not saved as projects lives.
        std::filesystem::path unsaved_audio;
    };

    explicit DocumentEngine(Parts parts) : parts_(std::move(parts)) {}
    DocumentEngine(const DocumentEngine&) = delete;
    DocumentEngine& operator=(const DocumentEngine&) = delete;

    DocumentAudio& audio() const { return parts_.audio; }
    PluginSlots& slots() const { return parts_.slots; }
    CrashContext& crash() const { return parts_.crash; }
    std::vector<EffectInfo> catalogue() const { return parts_.catalogue ? parts_.catalogue() : std::vector<EffectInfo>{}; }

    // The document's media folder, from its path and arrangement.
    std::filesystem::path media_folder(const OpenDocument& document) const;

    // The number of pushes finished so far. A body that sends the open document (or part of it)
    // to the audio side while holding Docs counts one when its sends are done.
    std::uint64_t pushes() const { return pushes_.load(std::memory_order_acquire); }
    void count_push() { pushes_.fetch_add(1, std::memory_order_acq_rel); }

    // An edit that answered before sending the song owes that push (set with Docs held, before
    // the answer leaves); settle_owed_push sends it and clears the debt once the song is sent.
    // Several edits in a row owe one push.
    void owe_push() { owed_.store(true, std::memory_order_release); }
    bool push_owed() const { return owed_.load(std::memory_order_acquire); }
    void clear_owed_push() { owed_.store(false, std::memory_order_release); }

    // The monotonic clock the effect parameter edits time their runs by: the system's, unless a
    // test sets another before the commands run.
    base::Clock& clock() const { return *clock_.load(std::memory_order_acquire); }
    void set_clock(base::Clock& clock) { clock_.store(&clock, std::memory_order_release); }

private:
    Parts parts_;
    std::atomic<std::uint64_t> pushes_{0};
    std::atomic<bool> owed_{false};
    std::atomic<base::Clock*> clock_{&base::real_clock()};
};

class Docs {
public:
    using Slot = std::optional<OpenDocument>;
    using Guard = base::Guarded<Slot>::Guard;

    explicit Docs(DocumentEngine::Parts parts) : engine_(std::move(parts)) {}
    Docs(const Docs&) = delete;
    Docs& operator=(const Docs&) = delete;

    // Holds Docs while the guard lives.
    Guard lock() { return record_.lock(); }
    // Holds the install lock (taken before Docs) while the lock lives.
    std::unique_lock<std::mutex> lock_install() { return std::unique_lock(install_); }
    // Forgets a failed holder once a fresh record is in place.
    void clear_poison() { record_.clear_poison(); }

    DocumentEngine& engine() { return engine_; }

    // Stores the port events go through (it outlives Docs); until then nothing is emitted.
    void set_events(const DocumentEvents* events) { events_.store(events, std::memory_order_release); }
    // Tells the port that the document changed (`document-changed` {docId, stamp, shared} to every
    // window); a failure is ignored.
    void emit_document_changed(const OpenDocument& document) const;

private:
    base::Guarded<Slot> record_;
    std::mutex install_;
    DocumentEngine engine_;
    std::atomic<const DocumentEvents*> events_{nullptr};
};

namespace detail {
template <class R>
struct AsResult {
    using type = base::Result<R>;
};
template <class T>
struct AsResult<base::Result<T>> {
    using type = base::Result<T>;
};
}  // namespace detail

// Runs `body` on the open document under the stamp guard: locks Docs, refuses without a song
// (and while the record is poisoned), takes the stamp, runs the body, and emits
// `document-changed` when the stamp moved. The body's value (or Result) is returned.
template <class Body>
auto with_open_document(Docs& docs, Body&& body) ->
    typename detail::AsResult<std::invoke_result_t<Body&, OpenDocument&>>::type {
    using R = std::invoke_result_t<Body&, OpenDocument&>;
    using Out = typename detail::AsResult<R>::type;
    auto guard = docs.lock();
    if (guard.poisoned()) return Out(base::fail(std::string(kDocumentPoisoned)));
    if (!guard->has_value()) return Out(base::fail(std::string(kNoSongOpen)));
    OpenDocument& document = **guard;
    // The fields are compared, not the formatted stamp: a body that changes nothing formats none.
    const StampFields before = stamp_fields(document);
    auto finish = [&] {
        if (guard->has_value() && stamp_fields(**guard) != before) docs.emit_document_changed(**guard);
    };
    if constexpr (std::is_void_v<R>) {
        body(document);
        finish();
        return Out();
    } else {
        Out out = body(document);
        finish();
        return out;
    }
}

// Runs `body` on the open document with Docs held, for a body that only reads: the refusals of
// with_open_document, but no stamp is taken and nothing is told (a reader changes nothing).
template <class Body>
auto read_open_document(Docs& docs, Body&& body) ->
    typename detail::AsResult<std::invoke_result_t<Body&, const OpenDocument&>>::type {
    using Out = typename detail::AsResult<std::invoke_result_t<Body&, const OpenDocument&>>::type;
    auto guard = docs.lock();
    if (guard.poisoned()) return Out(base::fail(std::string(kDocumentPoisoned)));
    if (!guard->has_value()) return Out(base::fail(std::string(kNoSongOpen)));
    const OpenDocument& document = **guard;
    return Out(body(document));
}

// The view of the open document, built under the stamp guard; "No song is open." without one.
base::Result<DocumentView> current_view(Docs& docs);

// The view of the open document, or none without a song (for the optional answers).
std::optional<DocumentView> optional_view(Docs& docs);
// The status of the open document, or none without a song.
std::optional<DocStatus> optional_status(Docs& docs);

// A change the history cannot take back: marks the open document touched, counts it and emits
// `document-changed`. Does nothing without a song.
void touch_document(Docs& docs);

}  // namespace ortle::document
