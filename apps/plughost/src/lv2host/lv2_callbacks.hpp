// Partly audio-thread code: what the audio thread calls here never allocates, locks (the editor
// queue's drain only tries its lock) or does I/O.
#pragma once
// What an LV2 plug-in and its interface reach through the C function pointers the host hands
// them: the URID map and unmap, the worker's schedule and respond, the state store and retrieve,
// and the interface's port writes. Each record lives at a fixed address for the instance's life
// and carries a lock of its own, since the plug-in may call in from any thread.
//
// The worker has a thread of its own, "plughost-lv2-wo" (Linux keeps 15 bytes of a thread's
// name: the first 15 of "plughost-lv2-work"). schedule_work from run() copies the
// request into a ring made at load and wakes the thread; a full ring answers
// LV2_WORKER_ERR_NO_SPACE (it never allocates and never waits). Each wake runs at most four
// passes of work(): work that work() schedules is picked up by the next pass, and what is left
// after the fourth waits for the next wake. work()'s responses go into a second ring, which the
// audio thread empties after each run() through work_response, before end_run. Around state
// save and restore the main thread pauses the thread under the worker's own lock; after a
// restore it runs the queued work itself.

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <condition_variable>  // audio thread: the LV2 worker's alone
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>  // audio thread: the LV2 worker's alone
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>  // audio thread: the LV2 worker's alone
#include <unordered_map>
#include <vector>

#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

// URIDs count from 1 in the order of first mapping; 0 is never given. A text that holds a zero
// character is kept as an empty C string. Every C string keeps its address for the table's life.
class UridTable {
public:
    UridTable();
    UridTable(const UridTable&) = delete;
    UridTable& operator=(const UridTable&) = delete;

    std::uint32_t map(std::string_view text);
    // The stored C string, or null for 0 or a URID never given.
    const char* unmap(std::uint32_t urid) const;
    std::optional<std::string> unmap_text(std::uint32_t urid) const;

    LV2_URID_Map map_record{};
    LV2_URID_Unmap unmap_record{};

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, std::uint32_t> by_text_;
    std::deque<std::string> texts_;
};

// The C functions of the map and unmap features: a null URI maps to 0; invalid UTF-8 is
// replaced before mapping.
LV2_URID lv2_urid_map(LV2_URID_Map_Handle handle, const char* uri);
const char* lv2_urid_unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid);

// A queue of byte messages in a ring of fixed size for one writer and one reader at a time (the
// roles may pass between threads that hand over through a lock). Neither side allocates or waits.
class MessageRing {
public:
    explicit MessageRing(std::size_t capacity);
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // False when the message does not fit in the free room.
    bool push(const void* data, std::uint32_t size) noexcept;
    // Takes the oldest message into `out` (which holds at least capacity() bytes) and gives its
    // size; none when the ring is empty.
    std::optional<std::uint32_t> pop(std::span<std::uint8_t> out) noexcept;
    bool empty() const noexcept;
    std::size_t capacity() const noexcept { return bytes_.size(); }

private:
    void copy_in(std::uint64_t at, const void* data, std::size_t size) noexcept;
    void copy_out(std::uint64_t at, void* data, std::size_t size) const noexcept;

    std::vector<std::uint8_t> bytes_;
    std::atomic<std::uint64_t> head_{0};  // written bytes, by the writer
    std::atomic<std::uint64_t> tail_{0};  // read bytes, by the reader
};

// The worker thread's name.
inline constexpr const char* lv2_worker_thread_name = "plughost-lv2-wo";

// The bytes each worker ring holds (a request or response takes its size plus 4 bytes).
inline constexpr std::size_t lv2_worker_ring_bytes = 65536;

class Lv2Worker {
public:
    Lv2Worker();
    ~Lv2Worker();
    Lv2Worker(const Lv2Worker&) = delete;
    Lv2Worker& operator=(const Lv2Worker&) = delete;

    // Starts the thread for this instance's worker interface (nothing happens without one).
    void start(const LV2_Worker_Interface* interface, LV2_Handle instance);
    // Ends the thread; what is still queued is dropped. Before deactivate.
    void stop();
    bool running() const { return thread_.joinable(); }

    // Audio thread, after run(): hands every waiting response to work_response, then calls
    // end_run when asked; wakes the thread again when work was left over. Allocates nothing.
    void deliver(bool call_end_run) noexcept;

    // Holds the thread between two wakes (waits for the current one to finish).
    std::unique_lock<std::mutex> pause();
    // With the thread paused: runs the queued work on the calling thread (at most four passes),
    // then delivers the responses without end_run.
    void run_here(const std::unique_lock<std::mutex>& paused);

    // Waits until the request ring is empty and no wake is running (tests, and the main thread
    // before it reads what the worker made).
    void wait_until_idle();

    LV2_Worker_Schedule schedule_record{};

    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data);

private:
    void thread_main();
    void run_passes();

    const LV2_Worker_Interface* interface_ = nullptr;
    LV2_Handle instance_ = nullptr;
    MessageRing requests_{lv2_worker_ring_bytes};
    MessageRing responses_{lv2_worker_ring_bytes};
    std::vector<std::uint8_t> delivery_;  // the audio thread's copy of one response
    std::vector<std::uint8_t> taken_;     // the passes' copy of one request
    // Work scheduled by work() itself, for the next pass; held by the thread running the passes.
    std::vector<std::vector<std::uint8_t>> next_pass_;
    std::size_t next_pass_bytes_ = 0;
    std::atomic<bool> left_over_{false};
    std::atomic<bool> wake_pending_{false};  // signalled, and no wake has begun since
    void wake() noexcept;

    std::mutex pause_lock_;  // held for each wake, and by pause()
    std::mutex idle_lock_;
    std::condition_variable idle_changed_;
    bool busy_ = false;
    std::atomic<bool> stopping_{false};
    std::uint32_t wake_word_ = 0;
    WakeEvent wake_{&wake_word_};
    std::thread thread_;
};

// One state save's store map: key URI → {type URI, bytes, flags}, ordered by key bytes.
struct Lv2StoredValue {
    std::string type;
    std::vector<std::uint8_t> bytes;
    std::uint32_t flags = 0;
    friend bool operator==(const Lv2StoredValue&, const Lv2StoredValue&) = default;
};
struct Lv2StoreMap {
    const UridTable* table = nullptr;
    std::map<std::string, Lv2StoredValue> values;
};

// One restore's map: key URID → {type URID, flags, bytes}.
struct Lv2RestoreValue {
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> bytes;
};
using Lv2RestoreMap = std::unordered_map<std::uint32_t, Lv2RestoreValue>;

// The store function of state save(): 1 (nothing stored) when the key or type was never
// mapped; a second store of a key replaces the first.
LV2_State_Status lv2_state_store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                 std::uint32_t type, std::uint32_t flags);
// The retrieve function of state restore(): null, and nothing written, for a key not held.
const void* lv2_state_retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                               std::uint32_t* flags);

// Port writes from the plug-in's interface, at most 4096 waiting (the oldest goes first).
struct Lv2UiWrite {
    std::uint32_t port = 0;
    std::uint32_t protocol = 0;
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t lv2_ui_write_limit = 4096;

class UiWriteQueue {
public:
    void write(std::uint32_t port, std::uint32_t protocol, const void* buffer, std::uint32_t size);
    // Audio thread: hands every entry to `take` and empties the queue, only when the lock is
    // free; false when it was held.
    template <class Take>
    bool try_drain(Take&& take) {
        std::unique_lock held(lock_, std::try_to_lock);
        if (!held.owns_lock()) return false;
        for (const Lv2UiWrite& entry : entries_) take(entry);
        entries_.clear();
        return true;
    }
    std::size_t size();

private:
    std::mutex lock_;
    std::deque<Lv2UiWrite> entries_;
};

// The interface's write function; a null controller or buffer is ignored.
void lv2_ui_write(void* controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                  const void* buffer);

}  // namespace ortle::plughost
