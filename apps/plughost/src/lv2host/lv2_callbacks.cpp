// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "lv2host/lv2_callbacks.hpp"

#include <pthread.h>  // audio thread: only the worker names its own thread

#include <algorithm>
#include <chrono>
#include <cstring>

#include "crash/crash_lines.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::plughost {

// Implements the host side of the callbacks an LV2 plug-in or its interface makes: URID mapping,
// background work, state and port writes. A work request goes through schedule into the requests_
// ring and wakes the worker thread, whose run_passes calls the plug-in's work(); answers go
// through respond into responses_, and deliver hands them to work_response. Both rings are
// lock-free with one writer and one reader, while the URID table and the interface's write queue
// use mutexes. The records hold this as their handle, so a table or worker must stay at its
// address while a plug-in can use them.
UridTable::UridTable() {
    map_record.handle = this;
    map_record.map = lv2_urid_map;
    unmap_record.handle = this;
    unmap_record.unmap = lv2_urid_unmap;
}

std::uint32_t UridTable::map(std::string_view text) {
    std::lock_guard held(lock_);
    const std::string key(text);
    if (const auto found = by_text_.find(key); found != by_text_.end()) return found->second;
    // Text with an embedded NUL is kept as an empty string, since a C string would show only its
    // start. The lookup key stays whole, so such texts still get distinct ids.
    texts_.push_back(key.find('\0') == std::string::npos ? key : std::string());
    // Taken after the push, so ids start at 1 and id n is texts_[n - 1]; 0 stays free to mean
    // failure.
    const auto urid = static_cast<std::uint32_t>(texts_.size());
    by_text_.emplace(key, urid);
    return urid;
}

const char* UridTable::unmap(std::uint32_t urid) const {
    std::lock_guard held(lock_);
    if (urid == 0 || urid > texts_.size()) return nullptr;
    return texts_[urid - 1].c_str();
}

std::optional<std::string> UridTable::unmap_text(std::uint32_t urid) const {
    std::lock_guard held(lock_);
    if (urid == 0 || urid > texts_.size()) return std::nullopt;
    return base::decode_utf8_lossy(texts_[urid - 1]);
}

LV2_URID lv2_urid_map(LV2_URID_Map_Handle handle, const char* uri) {
    if (handle == nullptr || uri == nullptr) return 0;
    return static_cast<UridTable*>(handle)->map(base::decode_utf8_lossy(uri));
}

const char* lv2_urid_unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    if (handle == nullptr) return nullptr;
    return static_cast<const UridTable*>(handle)->unmap(urid);
}

// ---- the message ring

MessageRing::MessageRing(std::size_t capacity) : bytes_(capacity) {}

// Positions only ever grow and are reduced modulo the capacity here. With 16 bytes, writing 4 at
// position 30 starts at 14: two bytes go to 14 and 15, two to 0 and 1. The size must not exceed
// the capacity, which push ensures.
void MessageRing::copy_in(std::uint64_t at, const void* data, std::size_t size) noexcept {
    const std::size_t start = at % bytes_.size();
    const std::size_t first = std::min(size, bytes_.size() - start);
    const auto* from = static_cast<const std::uint8_t*>(data);
    std::memcpy(bytes_.data() + start, from, first);
    if (first < size) std::memcpy(bytes_.data(), from + first, size - first);
}

void MessageRing::copy_out(std::uint64_t at, void* data, std::size_t size) const noexcept {
    const std::size_t start = at % bytes_.size();
    const std::size_t first = std::min(size, bytes_.size() - start);
    auto* to = static_cast<std::uint8_t*>(data);
    std::memcpy(to, bytes_.data() + start, first);
    if (first < size) std::memcpy(to + first, bytes_.data(), size - first);
}

bool MessageRing::push(const void* data, std::uint32_t size) noexcept {
    // Only the writer moves head_, so a relaxed load is enough; the acquire on tail_ pairs with
    // pop's release, so space counts as free only after the reader has finished copying from it.
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    const std::uint64_t tail = tail_.load(std::memory_order_acquire);
    const std::uint64_t free_bytes = bytes_.size() - (head - tail);
    // Widened to 64 bits so that a size near the 32-bit limit can't wrap when the 4-byte length is
    // added. A message that doesn't fit is refused whole.
    if (std::uint64_t{size} + 4 > free_bytes) return false;
    copy_in(head, &size, 4);
    if (size > 0) copy_in(head + 4, data, size);
    // Published last: a reader that sees the new head also sees the length and the bytes.
    head_.store(head + 4 + size, std::memory_order_release);
    return true;
}

std::optional<std::uint32_t> MessageRing::pop(std::span<std::uint8_t> out) noexcept {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint64_t head = head_.load(std::memory_order_acquire);
    if (head == tail) return std::nullopt;
    std::uint32_t size = 0;
    copy_out(tail, &size, 4);
    // A message longer than out is cut, yet the full size is returned and skipped, so the next pop
    // still starts at a length field. An empty message returns 0, unlike the empty ring's nullopt.
    copy_out(tail + 4, out.data(), std::min<std::size_t>(size, out.size()));
    tail_.store(tail + 4 + size, std::memory_order_release);
    return size;
}

bool MessageRing::empty() const noexcept {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
}

// ---- the worker

namespace {

// The worker whose passes the calling thread runs now: work() scheduling more work lands in
// that worker's next pass instead of the ring (whose writer is the audio thread).
thread_local Lv2Worker* running_passes = nullptr;

// Bounds one wake-up even if work() keeps scheduling more work; what remains is flagged in
// left_over_ for deliver.
constexpr int passes_per_wake = 4;

}  // namespace

Lv2Worker::Lv2Worker() : delivery_(lv2_worker_ring_bytes), taken_(lv2_worker_ring_bytes) {
    schedule_record.handle = this;
    schedule_record.schedule_work = schedule;
}

Lv2Worker::~Lv2Worker() { stop(); }

void Lv2Worker::start(const LV2_Worker_Interface* interface, LV2_Handle instance) {
    interface_ = interface;
    instance_ = instance;
    // The interface is stored even when no thread starts, so deliver can still call its end_run. A
    // running thread is kept, not doubled.
    if (interface_ == nullptr || interface_->work == nullptr || thread_.joinable()) return;
    thread_ = std::thread([this] { thread_main(); });
}

void Lv2Worker::stop() {
    if (!thread_.joinable()) return;
    // Set before the signal, so the woken thread sees it and leaves without running passes. After
    // the join the thread isn't joinable, which makes a second stop harmless.
    stopping_.store(true, std::memory_order_release);
    wake_.signal();
    thread_.join();
}

void Lv2Worker::thread_main() {
    ::pthread_setname_np(::pthread_self(), lv2_worker_thread_name);
    install_crash_stack();
    while (!stopping_.load(std::memory_order_acquire)) {
        if (!wake_.wait_for(std::chrono::milliseconds(200))) continue;
        if (stopping_.load(std::memory_order_acquire)) break;
        // Held for all the passes of this wake-up, so whoever holds pause() knows that work()
        // isn't running on this thread.
        std::lock_guard paused(pause_lock_);
        {
            // busy_ rises and wake_pending_ falls under one lock, so wait_until_idle can't catch a
            // moment when neither is set. Clearing before the passes means a wake during them sets
            // the flag again.
            std::lock_guard idle(idle_lock_);
            busy_ = true;
            wake_pending_.store(false, std::memory_order_release);
        }
        run_passes();
        {
            std::lock_guard idle(idle_lock_);
            busy_ = false;
        }
        idle_changed_.notify_all();
    }
}

void Lv2Worker::run_passes() {
    if (interface_ == nullptr || interface_->work == nullptr) return;
    running_passes = this;
    std::vector<std::vector<std::uint8_t>> batch;
    for (int pass = 0; pass < passes_per_wake; ++pass) {
        batch.clear();
        // Takes what work() scheduled during the previous pass, ahead of newer ring requests. The
        // swap leaves next_pass_ empty, so work() can add to it while this batch is being
        // iterated.
        batch.swap(next_pass_);
        next_pass_bytes_ = 0;
        while (const auto size = requests_.pop(taken_)) batch.emplace_back(taken_.begin(), taken_.begin() + *size);
        if (batch.empty()) break;
        for (const auto& request : batch) {
            interface_->work(instance_, respond, this, static_cast<std::uint32_t>(request.size()), request.data());
        }
    }
    // Must follow the loop: it records whether the pass limit left requests behind or new ones
    // came in meanwhile.
    left_over_.store(!next_pass_.empty() || !requests_.empty(), std::memory_order_release);
    running_passes = nullptr;
}

LV2_Worker_Status Lv2Worker::schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
    if (handle == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    auto* worker = static_cast<Lv2Worker*>(handle);
    // A null pointer with a size is treated as an empty request, so nothing is read through it.
    if (data == nullptr) size = 0;
    if (running_passes == worker) {
        // From work() itself, on the thread running the passes: room as in the ring.
        if (worker->next_pass_bytes_ + 4 + size > lv2_worker_ring_bytes) return LV2_WORKER_ERR_NO_SPACE;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        worker->next_pass_.emplace_back(bytes, bytes + size);
        worker->next_pass_bytes_ += 4 + size;
        return LV2_WORKER_SUCCESS;
    }
    // Pushed before the wake, so the woken worker finds the request. A full ring is reported to
    // the plug-in, and no wake is sent.
    if (!worker->requests_.push(data, size)) return LV2_WORKER_ERR_NO_SPACE;
    worker->wake();
    return LV2_WORKER_SUCCESS;
}

// Handed to work() as its respond function, so it runs on whichever thread runs the passes, and a
// full ring is reported back to work().
LV2_Worker_Status Lv2Worker::respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
    if (handle == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    if (data == nullptr) size = 0;
    return static_cast<Lv2Worker*>(handle)->responses_.push(data, size) ? LV2_WORKER_SUCCESS
                                                                       : LV2_WORKER_ERR_NO_SPACE;
}

void Lv2Worker::deliver(bool call_end_run) noexcept {
    if (interface_ == nullptr) return;
    // Drains the answers before end_run, into a buffer allocated at construction, so popping needs
    // no allocation.
    while (const auto size = responses_.pop(delivery_)) {
        if (interface_->work_response != nullptr) interface_->work_response(instance_, *size, delivery_.data());
    }
    if (call_end_run && interface_->end_run != nullptr) interface_->end_run(instance_);
    // The exchange clears the flag, so one leftover causes one wake; the next passes set it again
    // if work still remains.
    if (left_over_.exchange(false, std::memory_order_acq_rel) && thread_.joinable()) wake();
}

void Lv2Worker::wake() noexcept {
    // Set before the signal, so wait_until_idle sees work pending even before the thread has
    // woken.
    wake_pending_.store(true, std::memory_order_release);
    wake_.signal();
}

// Blocks until the current passes end; the worker then can't begin new ones until the returned
// lock is released.
std::unique_lock<std::mutex> Lv2Worker::pause() { return std::unique_lock(pause_lock_); }

// The lock parameter only signals that the caller holds pause(); it isn't checked. The lock keeps
// the worker thread from reading requests_ at the same time. No other thread may be in deliver
// meanwhile, as responses_ also allows just one reader.
void Lv2Worker::run_here(const std::unique_lock<std::mutex>&) {
    run_passes();
    deliver(false);
}

void Lv2Worker::wait_until_idle() {
    if (!thread_.joinable()) return;
    std::unique_lock idle(idle_lock_);
    // Gives up after 10 seconds without telling the caller. Waiting while holding pause() with a
    // wake pending uses up that time, because the worker can't get past the pause lock.
    idle_changed_.wait_for(idle, std::chrono::seconds(10), [&] {
        return !busy_ && !wake_pending_.load(std::memory_order_acquire) && requests_.empty();
    });
}

// ---- state store and retrieve

LV2_State_Status lv2_state_store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                                 std::uint32_t type, std::uint32_t flags) {
    auto* map = static_cast<Lv2StoreMap*>(handle);
    if (map == nullptr || map->table == nullptr) return LV2_STATE_ERR_UNKNOWN;
    // Keys and types are saved as text, because the numbers mean something only within this table;
    // an id it doesn't know fails the store.
    auto key_text = map->table->unmap_text(key);
    auto type_text = map->table->unmap_text(type);
    if (!key_text || !type_text) return LV2_STATE_ERR_UNKNOWN;
    Lv2StoredValue stored{std::move(*type_text), {}, flags};
    if (value != nullptr) {
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        stored.bytes.assign(bytes, bytes + size);
    }
    // Storing a key again replaces its earlier value, type and flags.
    map->values.insert_or_assign(std::move(*key_text), std::move(stored));
    return LV2_STATE_SUCCESS;
}

const void* lv2_state_retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                               std::uint32_t* flags) {
    const auto* map = static_cast<const Lv2RestoreMap*>(handle);
    if (map == nullptr) return nullptr;
    const auto found = map->find(key);
    // A missing key returns null and leaves the caller's outputs untouched.
    if (found == map->end()) return nullptr;
    if (size != nullptr) *size = found->second.bytes.size();
    if (type != nullptr) *type = found->second.type;
    if (flags != nullptr) *flags = found->second.flags;
    // Points into the map's own bytes, so it's valid only while that entry exists unchanged.
    return found->second.bytes.data();
}

// ---- the interface's port writes

void UiWriteQueue::write(std::uint32_t port, std::uint32_t protocol, const void* buffer, std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    // The bytes are copied before the lock is taken, which keeps the allocation and copy for this
    // entry outside it.
    Lv2UiWrite entry{port, protocol, std::vector<std::uint8_t>(bytes, bytes + size)};
    std::lock_guard held(lock_);
    // At the limit the oldest write is dropped, so the newest values survive.
    if (entries_.size() >= lv2_ui_write_limit) entries_.pop_front();
    entries_.push_back(std::move(entry));
}

std::size_t UiWriteQueue::size() {
    std::lock_guard held(lock_);
    return entries_.size();
}

void lv2_ui_write(void* controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                  const void* buffer) {
    if (controller == nullptr || buffer == nullptr) return;
    // The size and protocol change places between the two signatures; both are 32-bit integers, so
    // a mix-up would compile.
    static_cast<UiWriteQueue*>(controller)->write(port, protocol, buffer, size);
}

}  // namespace ortle::plughost
