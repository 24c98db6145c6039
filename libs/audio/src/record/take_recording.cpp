/*
 * Carries a multichannel take from arming the inputs to finished recordings. A start moves the
 * ring consumers out of the engine's slot, arms the chosen channels and hands a thread one shared
 * block; the thread empties the rings every 20 ms, into memory or, when a folder is given, mostly
 * into spool files. Stopping lowers the capturing flag, raises the stop flag, joins the thread and
 * then reads the take and puts the consumers back. An empty consumer slot is what marks a take in
 * progress, so each way out of a start or stop has to deal with the rings.
 */
#include "ortle/audio/record/take_recording.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {

// Ownership passes by time, not by lock: the starter fills the block before the thread exists, the
// thread has it while it runs, and others read it again after the join. `stop` is the one member
// touched from both sides at once, hence the atomic.
struct ActiveRecording::Shared {
    std::atomic<bool> stop{false};
    // The thread's while it runs; handed back when it ends, whether or not its body failed.
    std::optional<CaptureConsumers> rings;
    // Emptied by the thread after its last flush; from then on the files are known by `take.spool`
    // alone.
    std::optional<SpoolWriter> spool;
    // Filled in one move as the thread's last act, so it means nothing before the join.
    CapturedTake take;
    std::function<int()> sample_write_fault;
};

namespace {

constexpr auto kDrainPeriod = std::chrono::milliseconds(20);
constexpr auto kLastDrainDelay = std::chrono::milliseconds(30);
// A reservation, not a limit: the scratch buffer grows when a drain finds more.
constexpr std::size_t kScratchSamples = 65536;
// Samples go to the sample file's buffer in pieces well below its size, so that a refused write
// leaves nothing half written: the buffer keeps what it held and the piece is lost whole.
constexpr std::size_t kWritePiece = 1024;

// Writes the samples (zeros when `samples` is empty and `zeros` counts them) to the sample file
// piece by piece; how many were written before the first failure, and that failure's text.
struct WriteOutcome {
    // Counts samples, not bytes, and grows by whole pieces.
    std::uint64_t written = 0;
    std::optional<std::string> error;
};

// An empty span with `zeros` at 0 writes nothing and reports no error, which is the case of a
// drain that finds no samples. For 2500 samples the pieces are 1024, 1024 and 452; a failure on
// the third leaves `written` at 2048, so the caller knows that 452 are missing.
WriteOutcome write_samples(SpoolDrain& drain, BufferedFile& file, std::span<const float> samples, std::uint64_t zeros) {
    std::array<std::byte, kWritePiece * 4> piece{};
    const std::uint64_t total = samples.empty() ? zeros : samples.size();
    WriteOutcome outcome;
    while (outcome.written < total) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - outcome.written, kWritePiece));
        if (samples.empty()) {
            std::memset(piece.data(), 0, n * 4);
        } else {
            // Shifting the bits out gives little-endian floats on any host: 1.0f is 0x3F800000 and
            // is stored as 00 00 80 3F.
            for (std::size_t i = 0; i < n; ++i) {
                const auto bits = std::bit_cast<std::uint32_t>(samples[outcome.written + i]);
                for (int b = 0; b < 4; ++b) piece[4 * i + b] = static_cast<std::byte>(bits >> (8 * b));
            }
        }
        // Asked before each piece; a non-zero answer stands for an operating system error and the
        // piece is not written.
        if (drain.sample_write_fault) {
            if (const int error = drain.sample_write_fault(); error != 0) {
                outcome.error = base::os_error_text(error);
                return outcome;
            }
        }
        if (auto w = file.write(std::span(piece.data(), n * 4)); !w) {
            outcome.error = std::move(w).error();
            return outcome;
        }
        outcome.written += n;
    }
    return outcome;
}

// The first failure is kept; later ones do not replace its text.
void store_disk_error(SpoolDrain& drain, const std::string& error) {
    if (!drain.take.error) drain.take.error = "Recording to disk failed (disk full?): " + error;
}

// Body of the recording thread. It gathers everything in a local drain and publishes the take at
// the end, which is why the stopping side must join before reading it.
void spool_thread_main(ActiveRecording::Shared& shared) {
    SpoolDrain drain;
    drain.scratch.reserve(kScratchSamples);
    drain.sample_write_fault = std::move(shared.sample_write_fault);
    // Points into the optional in the shared block, so it must not be used once that is reset
    // below. Null means a take held in memory.
    SpoolWriter* spool = shared.spool ? &*shared.spool : nullptr;
    CaptureConsumers& rings = *shared.rings;
    // The acquire pairs with the release store of `stop`; the flag is looked at once per period,
    // so a stop may wait out a sleep and a drain first.
    while (!shared.stop.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(kDrainPeriod);
        drain_spool(drain, rings, spool);
    }
    // Blocks that were in flight when capturing stopped.
    std::this_thread::sleep_for(kLastDrainDelay);
    drain_spool(drain, rings, spool);
    if (spool != nullptr) {
        // The flush needs the writer and the entry is copied out of it, so both come before the
        // reset.
        flush_spool_writers(*spool);
        drain.take.spool = spool->entry;
        shared.spool.reset();
    }
    shared.take = std::move(drain.take);
}

// Empties the three rings without reading them.
void discard_queued(CaptureConsumers& rings) {
    rings.samples.advance(rings.samples.item_count());
    rings.block_marks.advance(rings.block_marks.item_count());
    rings.clock_marks.advance(rings.clock_marks.item_count());
}

// Gives the rings back to the engine's recorder slot; false when that lock is poisoned (the
// rings are then dropped).
bool return_rings(Engine& engine, std::optional<CaptureConsumers>& rings) {
    // Missing consumers count as returned, so there is nothing for the caller to report.
    if (!rings) return true;
    auto slot = engine.capture_consumers.lock();
    if (slot.poisoned()) {
        rings.reset();
        return false;
    }
    *slot = std::move(rings);
    // Moving from an optional leaves it engaged with a moved-from value; the reset makes it truly
    // empty.
    rings.reset();
    return true;
}

// Lowers the flag before clearing the mask, the reverse of the start, which stores the mask first.
void disarm(Engine& engine) {
    engine.input_shared->capturing.store(0, std::memory_order_release);
    engine.input_shared->armed_channels.store(0, std::memory_order_release);
}

}  // namespace

// Moves all that is queued into the take. Marks are kept in memory in both modes, and finishing
// works from those copies, so the result of writing them to the spool is ignored. Samples go
// either to memory or to the sample file, not to both.
void drain_spool(SpoolDrain& drain, CaptureConsumers& rings, SpoolWriter* spool) {
    while (auto mark = rings.block_marks.pop()) {
        drain.take.block_marks.push_back(*mark);
        if (spool != nullptr) (void)write_block_mark(spool->blocks, *mark);
    }
    // Clearing keeps the capacity, so one buffer serves every drain.
    drain.scratch.clear();
    while (auto sample = rings.samples.pop()) drain.scratch.push_back(*sample);
    if (spool == nullptr) {
        drain.take.samples.insert(drain.take.samples.end(), drain.scratch.begin(), drain.scratch.end());
    } else {
        // Samples lost to an earlier failure come first, as silence, so that the file stays in
        // step with the block marks.
        bool refused = false;
        // If 3000 samples fail after 1024, 1976 are owed and the next drain writes that many zeros
        // first. Should those zeros fail after 1024 too, 952 stay owed.
        if (drain.lost_samples > 0) {
            const WriteOutcome zeros = write_samples(drain, spool->samples, {}, drain.lost_samples);
            drain.lost_samples -= zeros.written;
            if (zeros.error) {
                store_disk_error(drain, *zeros.error);
                refused = true;
            }
        }
        if (refused) {
            // New samples may not overtake the owed silence, or they would land too early in the
            // file; they join the debt instead.
            drain.lost_samples += drain.scratch.size();
        } else {
            const WriteOutcome samples = write_samples(drain, spool->samples, drain.scratch, 0);
            if (samples.error) {
                store_disk_error(drain, *samples.error);
                drain.lost_samples += drain.scratch.size() - samples.written;
            }
        }
    }
    while (auto mark = rings.clock_marks.pop()) {
        drain.take.clock_marks.push_back(*mark);
        if (spool != nullptr) (void)write_clock_mark(spool->clock, *mark);
    }
    if (spool != nullptr) flush_spool_writers(*spool);
}

ActiveRecording::ActiveRecording(base::Thread thread_, std::shared_ptr<Shared> shared_,
                                 std::vector<std::uint16_t> channels_)
    : thread(std::move(thread_)), shared(std::move(shared_)), channels(std::move(channels_)) {}

// Safety net for a recording that is dropped without `stop_capture`: it signals and waits, so it
// can block for a period, the last delay and the final writes. After a normal stop the thread is
// already joined and the wait is skipped.
ActiveRecording::~ActiveRecording() {
    if (shared) shared->stop.store(true, std::memory_order_release);
    if (thread.joinable()) (void)thread.join();
}

// Checks the request, takes the rings, creates the files, arms the input, starts the thread and
// publishes the recording, in that order. A failure along the way undoes the steps before it;
// consumers left out of the slot would make later starts answer "Already recording."
base::Result<void> start_take_spool(Engine& engine, std::span<const std::uint16_t> channels,
                                    const std::optional<std::filesystem::path>& folder,
                                    const SpoolThreadOptions& options) {
    const std::string& device = engine.output_device_name;
    if (engine.input_channel_count == 0) return base::fail(device + " has no inputs to record from.");
    for (std::uint16_t channel : channels) {
        // Channels count from zero but messages from one, so channel 2 is reported as input 3. The
        // bound of 63 comes from the 64-bit mask of armed channels.
        if (channel > 63 || channel >= engine.input_channel_count) {
            return base::fail(base::fill("{} has no input {}.", device, channel + 1));
        }
    }
    if (channels.empty()) return base::fail("Choose an input to record.");
    // The spool, the mask and the recording all use this sorted list without duplicates: a request
    // for 3, 1, 3 becomes 1, 3.
    std::vector<std::uint16_t> sorted(channels.begin(), channels.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    // The rings first: a start refused because a take records makes no files.
    auto shared = std::make_shared<ActiveRecording::Shared>();
    {
        auto slot = engine.capture_consumers.lock();
        if (slot.poisoned()) return base::fail("recorder poisoned");
        if (!slot->has_value()) return base::fail("Already recording.");
        shared->rings = std::move(*slot);
        // The move leaves the slot engaged; without this reset a second start would find a value
        // there and take empty consumers.
        slot->reset();
    }
    if (folder) {
        auto spool = create_spool_files(*folder, sorted, engine.sample_rate);
        if (!spool) {
            (void)return_rings(engine, shared->rings);
            return base::fail(std::move(spool).error());
        }
        shared->spool = std::move(*spool);
    }
    // Leftovers of an earlier take would otherwise open this one. It has to come before the
    // capturing flag goes up, or fresh blocks would be thrown away with them.
    discard_queued(*shared->rings);
    std::uint64_t mask = 0;
    // Channels 1 and 3 give binary 1010, which is 10.
    for (std::uint16_t channel : sorted) mask |= std::uint64_t{1} << channel;
    engine.input_shared->armed_channels.store(mask, std::memory_order_release);
    // Remembers the running dropout count so that finishing can report the difference for this
    // take.
    engine.input_dropouts_at_take_start.store(engine.device_status->input_dropouts.load(std::memory_order_acquire),
                                              std::memory_order_release);
    engine.input_shared->capturing.store(1, std::memory_order_release);

    // Set before the thread starts, because the thread moves it out at once.
    shared->sample_write_fault = options.sample_write_fault;
    // The lambda holds its own reference, so the shared block lives as long as the thread needs
    // it.
    auto thread = base::start_thread("ortle-record", [shared] { spool_thread_main(*shared); }, options.stack_bytes);
    if (!thread) {
        // Nothing ran: the engine goes back to idle and the new spool goes away.
        disarm(engine);
        (void)return_rings(engine, shared->rings);
        if (shared->spool) {
            // Copied first, since the reset destroys the writer that owns the entry.
            const SpoolEntry entry = shared->spool->entry;
            shared->spool.reset();
            remove_spool_files(entry);
        }
        return base::fail(std::move(thread).error());
    }

    auto recording = make_owned<ActiveRecording>(std::move(*thread), shared, sorted);
    {
        auto active = engine.recorder.lock();
        if (!active.poisoned()) {
            *active = std::move(recording);
            return {};
        }
    }
    // The take cannot be kept: stop its thread and undo the start.
    disarm(engine);
    // Destroying the recording joins its thread. After that the rings are free to take back, and
    // the thread has moved the spool's entry into the take, which is why the removal below looks
    // there.
    recording.reset();
    (void)return_rings(engine, shared->rings);
    if (shared->take.spool) remove_spool_files(*shared->take.spool);
    return base::fail("recorder poisoned");
}

// Takes the recording out under the lock and waits for the thread after releasing it. Of two
// simultaneous stops, the second finds the slot empty and gets "Not recording."
base::Result<StoppedCapture> stop_capture(Engine& engine) {
    Owned<ActiveRecording> recording;
    {
        auto active = engine.recorder.lock();
        if (active.poisoned()) return base::fail("recorder poisoned");
        if (!*active) return base::fail("Not recording.");
        recording = std::move(*active);
    }
    // Capturing ends before the thread is told to stop, so its last drain can pick up the blocks
    // still in flight.
    engine.input_shared->capturing.store(0, std::memory_order_release);
    recording->shared->stop.store(true, std::memory_order_release);
    auto joined = recording->thread.join();
    // Keeps the block alive past the reset of the recording; the rings and the take are still
    // needed from it.
    std::shared_ptr<ActiveRecording::Shared> shared = recording->shared;
    std::vector<std::uint16_t> channels = std::move(recording->channels);
    recording.reset();
    // The rings come back even from a thread that failed, so the engine can record again.
    const bool returned = return_rings(engine, shared->rings);
    if (!joined) return base::fail("recorder thread failed");
    if (!returned) return base::fail("recorder poisoned");
    return StoppedCapture{std::move(channels), std::move(shared->take)};
}

// A failed stop, such as when nothing is recording, is passed over in silence.
void cancel_take_recording(Engine& engine) {
    auto stopped = stop_capture(engine);
    if (stopped && stopped->take.spool) remove_spool_files(*stopped->take.spool);
}

base::Result<FinishedTakes> finish_take_recording(Engine& engine, double latency, const std::filesystem::path& folder) {
    ORTLE_TAKE(stopped, stop_capture(engine));
    // Read after the stop so that the whole take is covered. The unsigned difference holds across
    // a wrap of the counter: from 4294967295 to 2 gives 3.
    const std::uint32_t dropouts = engine.device_status->input_dropouts.load(std::memory_order_acquire) -
                                   engine.input_dropouts_at_take_start.load(std::memory_order_acquire);
    CapturedTake& take = stopped.take;
    if (!take.spool) return base::fail("That recording wasn't going to disk.");
    ORTLE_TAKE(takes, finish_take(*take.spool, take.block_marks, take.clock_marks, latency, folder));
    // Reached only when the takes were made; if `finish_take` fails, the spool files stay on disk.
    remove_spool_files(*take.spool);
    // A disk error fails the whole call only when no take came out of it. Otherwise it travels
    // beside the takes that were saved.
    if (take.error && takes.empty()) return base::fail(std::move(*take.error));
    for (RecordedTake& recorded : takes) recorded.dropouts = dropouts;
    return FinishedTakes{std::move(takes), std::move(take.error)};
}

std::vector<float> engine_input_levels(Engine& engine) {
    const std::size_t n = std::min<std::size_t>(engine.input_channel_count, kInputPeakChannels);
    std::vector<float> levels(n);
    for (std::size_t c = 0; c < n; ++c) levels[c] = engine.input_shared->input_peaks[c].take();
    return levels;
}

// The first value is the state: 1 for a lost device, with its code; 2 for callbacks that have gone
// quiet, with the milliseconds since the last; 0 otherwise. Loss is tested first and wins. With a
// last callback at 1000, a time of 2500 is still state 0 and 2501 gives state 2.
CallbackHealth callback_health(const DeviceStatus& status, std::uint64_t now_ms) {
    if (const std::uint8_t lost = status.device_lost.load(std::memory_order_acquire); lost != 0) return {1, lost};
    const std::uint64_t last = status.last_callback_ms.load(std::memory_order_acquire);
    // A callback stamped later than `now_ms` counts as zero elapsed instead of wrapping to a huge
    // value. A stamp of 0 is not treated as a stall.
    const std::uint64_t since = now_ms > last ? now_ms - last : 0;
    if (last != 0 && since >= 1501) return {2, since};
    return {0, since};
}

// Without a folder the thread gets no spool and the samples stay in memory, where `stop` expects
// them.
base::Result<void> SpoolCapture::start(Engine& engine, std::span<const std::uint16_t> channels) {
    return start_take_spool(engine, channels, std::nullopt);
}

// The take's error is not passed on: it is set only by writes to a spool, and this kind of take
// has none.
base::Result<CapturedMaterial> SpoolCapture::stop(Engine& engine) {
    ORTLE_TAKE(stopped, stop_capture(engine));
    return CapturedMaterial{std::move(stopped.take.samples), std::move(stopped.take.block_marks),
                            std::move(stopped.take.clock_marks)};
}

}  // namespace ortle::audio
