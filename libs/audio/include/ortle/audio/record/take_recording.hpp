#pragma once
// Recording a take. Starting arms the chosen inputs, raises the engine's capture flag and lends
// the capture rings to the thread "ortle-record", which drains them every 20 ms into the take's
// spool files (or into memory without a folder, as the round-trip latency test records).
// Stopping lowers the flag first, lets the thread drain once more 30 ms later and takes the
// rings back; finishing also builds the take files from the spool and removes it.
//
// The engine's three locks (the recorder slot that keeps the rings between takes, the active
// recording and the command producer) are never held two at a time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/latency.hpp"
#include "ortle/audio/record/spool.hpp"
#include "ortle/audio/record/take_build.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio {

// What the spool thread hands back when it ends.
struct CapturedTake {
    std::vector<float> samples;  // the armed channels interleaved; only without a spool
    std::vector<BlockMark> block_marks;
    std::vector<ClockMark> clock_marks;
    std::optional<SpoolEntry> spool;
    std::optional<std::string> error;  // the first failed write to the sample file
};

// The spool thread's working state: its take so far, a scratch list for one drain's samples,
// and the samples a failed write lost, which it writes as zeros once the disk takes writes
// again so that the sample file keeps step with its block marks.
struct SpoolDrain {
    CapturedTake take;
    std::vector<float> scratch;
    std::uint64_t lost_samples = 0;
    // Asked before each write to the sample file: an error number makes that write fail as the
    // disk would (a test seam; none in the program).
    std::function<int()> sample_write_fault;
};

// One drain: every queued block mark, then every queued sample, then every queued clock mark,
// appended to the take (and written to the spool when there is one), then the writers flushed.
void drain_spool(SpoolDrain& drain, CaptureConsumers& rings, SpoolWriter* spool);

// The running take, kept in the engine's active-recording slot. Dropping it stops its thread
// (the rings it holds are then lost with it).
struct ActiveRecording {
    struct Shared;
    ActiveRecording(base::Thread thread, std::shared_ptr<Shared> shared, std::vector<std::uint16_t> channels);
    ~ActiveRecording();
    ActiveRecording(const ActiveRecording&) = delete;
    ActiveRecording& operator=(const ActiveRecording&) = delete;

    base::Thread thread;
    std::shared_ptr<Shared> shared;  // the stop flag, and the rings and take the thread hands back
    std::vector<std::uint16_t> channels;
};

// How the spool thread starts: its stack (0: the system's default); a stack the system refuses
// lets tests see a thread that cannot start.
struct SpoolThreadOptions {
    std::size_t stack_bytes = 0;
    std::function<int()> sample_write_fault;  // handed to the drain (see SpoolDrain)
};

// Starts recording the 0-based `channels` into a spool in `folder` (in memory without one).
// Sentences: "{device} has no inputs to record from.", "{device} has no input {n}." (n counted
// from 1), "Choose an input to record.", "recorder poisoned", "Already recording.", the spool's
// texts, and the system's text when the thread cannot start. A refused start leaves no new files
// and the engine as it was.
base::Result<void> start_take_spool(Engine& engine, std::span<const std::uint16_t> channels,
                                    const std::optional<std::filesystem::path>& folder,
                                    const SpoolThreadOptions& options = {});

struct StoppedCapture {
    std::vector<std::uint16_t> channels;
    CapturedTake take;
};

// Stops the running take and gives the rings back to the engine. Sentences: "Not recording.",
// "recorder poisoned", "recorder thread failed".
base::Result<StoppedCapture> stop_capture(Engine& engine);

// Stops (a refusal is ignored) and deletes the spool.
void cancel_take_recording(Engine& engine);

// What finishing gives: the takes, and the sentence of a failed write to the sample file when
// there was one (the takes then hold silence where samples were lost).
struct FinishedTakes {
    std::vector<RecordedTake> takes;
    std::optional<std::string> warning;
};

// Stops, builds the takes into `folder` with `latency` seconds compensated, removes the spool
// and fills in the input dropouts of the recording. Sentences: stop's, "That recording wasn't
// going to disk.", finish_take's (the spool then stays for recovery), and the disk error when
// no take was built.
base::Result<FinishedTakes> finish_take_recording(Engine& engine, double latency, const std::filesystem::path& folder);

// The input peaks since the previous call, one per input channel (at most 32), each reset to 0.
std::vector<float> engine_input_levels(Engine& engine);

// The audio callbacks' health: 0 running, 1 device lost (the value is the lost flag), 2 no
// callback for 1501 ms or more (the value is the wait in ms); otherwise the value is the time
// since the latest callback (0 when `now_ms` is earlier).
struct CallbackHealth {
    std::uint8_t state = 0;
    std::uint64_t value = 0;
    friend bool operator==(const CallbackHealth&, const CallbackHealth&) = default;
};
CallbackHealth callback_health(const DeviceStatus& status, std::uint64_t now_ms);

// A capture of armed inputs into memory through the take recorder: what the round-trip latency
// test records with.
class SpoolCapture final : public EngineCapture {
public:
    base::Result<void> start(Engine& engine, std::span<const std::uint16_t> channels) override;
    base::Result<CapturedMaterial> stop(Engine& engine) override;
};

}  // namespace ortle::audio
