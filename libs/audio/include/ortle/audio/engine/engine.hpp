#pragma once
// The desktop side's handle on the running audio engine. Starting it makes every record and ring
// the desktop side and the audio callbacks share (before any device opens), starts the device
// thread "ortle-audio" with a device body, and waits, for a bounded time, for the body's one
// start-up reply. From then on the desktop side reaches the callbacks only through the engine:
// commands into the command ring, preview buffers into the preview ring, levels and health from
// the shared records, and the capture rings for a take. Dropping the engine tells the device
// thread to stop and returns once that thread has closed its streams and ended.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/release.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/base/channel.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio {

class SoundFont;         // the shared General MIDI SoundFont, when one is loaded
struct ActiveRecording;  // a take being recorded, kept by the take spool

// Driver codes: the words "wasapi" (the system's default device), "asio" and "jack".
inline constexpr std::uint8_t kDriverDefault = 0;
inline constexpr std::uint8_t kDriverAsio = 1;
inline constexpr std::uint8_t kDriverJack = 2;

// The caller's choice of device; absent fields mean the driver's defaults.
struct DeviceSetup {
    std::optional<std::string> device_name;
    std::optional<std::uint32_t> sample_rate;
    std::optional<std::uint32_t> buffer_frames;
    std::optional<std::uint32_t> input_channels;
    std::optional<std::uint32_t> output_channels;
    std::uint8_t driver = kDriverDefault;
    friend bool operator==(const DeviceSetup&, const DeviceSetup&) = default;
};

// Ring capacities, in items.
inline constexpr std::uint64_t kCommandRingCapacity = 256;
inline constexpr std::uint64_t kPreviewRingCapacity = 4;
inline constexpr std::uint64_t kInputRingCapacity = 262144;
inline constexpr std::uint64_t kCaptureRingCapacity = 4194304;
inline constexpr std::uint64_t kMarkRingCapacity = 65536;

// What an opened device reports in its start-up reply.
struct DeviceStarted {
    std::string output_device_name;
    std::uint32_t sample_rate = 0;
    std::uint16_t input_channels = 0;       // 0 without an input stream
    std::optional<std::string> input_note;  // why there is no input ("no input device", …)
};
// The one reply of the device thread: the device, or the sentence why the output failed.
using StartupReply = base::Result<DeviceStarted>;

// Filled by the device thread before it replies, emptied into the engine after the reply.
struct DeviceInfo {
    std::vector<std::string> input_channel_names;
    std::optional<std::string> input_device_name;
};

// The one message of the control channel: stop.
struct StopDevice {};

// Everything the device thread receives: the channel ends, the set-up, the shared records and
// the audio side's ring ends (the output callback's and the input callbacks').
struct DeviceThreadStart {
    base::Sender<StartupReply> reply;
    base::Receiver<StopDevice> control;
    DeviceSetup setup;
    std::shared_ptr<const SoundFont> soundfont;
    std::shared_ptr<PlayerStatus> player_status;
    std::shared_ptr<RackMeters> rack_meters;
    std::shared_ptr<DeviceStatus> device_status;
    std::shared_ptr<InputShared> input_shared;
    std::shared_ptr<PreviewStart> preview_start;
    std::shared_ptr<base::Guarded<DeviceInfo>> device_info;
    // The output callback's ends.
    RingConsumer<EngineCommand> commands;
    RingConsumer<PreviewRef> previews;
    RingConsumer<float> input_to_output;
    RingProducer<ClockMark> clock_marks;
    RingProducer<Released> released;  // what the audio thread lets go of
    // The input callbacks' ends.
    RingProducer<float> input_samples;
    RingProducer<float> capture;
    RingProducer<BlockMark> block_marks;
};

// The body of thread "ortle-audio": opens the streams (or runs a simulated device), fills the
// DeviceInfo, sends exactly one reply, then holds the streams until `control` delivers its message
// or reports that the engine is gone, closes them and returns. A body whose reply finds the
// channel closed (the engine stopped waiting) closes what it opened and returns.
using DeviceBody = std::function<void(DeviceThreadStart)>;

struct EngineStartOptions {
    // How long the start waits for the reply before it gives up on the device.
    std::chrono::nanoseconds reply_timeout = std::chrono::seconds(10);
    base::Clock* clock = nullptr;  // the real clock when none
};

// The consumer ends of the capture rings, held by the engine while no take records.
struct CaptureConsumers {
    RingConsumer<float> samples;
    RingConsumer<BlockMark> block_marks;
    RingConsumer<ClockMark> clock_marks;
};

// The sentence of a device that did not reply within the start's time limit.
inline constexpr const char* kDeviceDidNotAnswer = "The audio device didn't answer in time.";

class Engine {
public:
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Sends the stop message and waits until the device thread has ended (its end by an
    // exception is ignored).
    ~Engine();

    // What the device reported, and the set-up it was started with.
    const std::string output_device_name;
    const std::uint32_t sample_rate;
    const std::uint16_t input_channel_count;
    const std::optional<std::string> input_note;
    const std::vector<std::string> input_channel_names;
    const std::optional<std::string> input_device_name;
    const DeviceSetup setup;
    const std::shared_ptr<const SoundFont> soundfont;
    bool has_soundfont() const { return soundfont != nullptr; }

    // Shared with the audio callbacks; changed only through atomics.
    const std::shared_ptr<PlayerStatus> player_status;
    const std::shared_ptr<RackMeters> rack_meters;
    const std::shared_ptr<DeviceStatus> device_status;
    const std::shared_ptr<InputShared> input_shared;
    const std::shared_ptr<PreviewStart> preview_start;

    // The desktop side's ring ends and the take's slot, each behind a lock of its own that no
    // audio callback takes.
    base::Guarded<RingProducer<EngineCommand>> command_producer;
    base::Guarded<RingProducer<PreviewRef>> preview_producer;
    // What the audio thread let go of, freed by push_command before it queues a command.
    base::Guarded<RingConsumer<Released>> released;
    base::Guarded<std::optional<CaptureConsumers>> capture_consumers;  // absent while a take records
    base::Guarded<Owned<ActiveRecording>> recorder;                    // the take being recorded
    std::atomic<std::uint32_t> input_dropouts_at_take_start{0};

private:
    struct Parts;
    explicit Engine(Parts parts);
    friend base::Result<std::unique_ptr<Engine>> engine_start(std::shared_ptr<const SoundFont>, DeviceSetup,
                                                              DeviceBody, EngineStartOptions);
    friend base::Result<bool> try_push_command(Engine& engine, EngineCommand& command);

    base::Sender<StopDevice> control_;
    base::Thread device_thread_;
    // The rack slots that hold a source once every queued command is applied (bit i: slot i),
    // kept by the pushes under the command lock; the rack starts with none.
    std::uint64_t rack_sourced_ = 0;
};

// Makes the records and rings, starts "ortle-audio" running `body` and waits for its reply.
// Failures: the thread cannot start (the system's text); the body replies with an error (that
// text); the body ends without a reply ("receiving on a closed channel"); no reply within the
// options' time ("The audio device didn't answer in time."). A failed start keeps no thread
// waiting: a body still running finds its channels closed.
base::Result<std::unique_ptr<Engine>> engine_start(std::shared_ptr<const SoundFont> soundfont, DeviceSetup setup,
                                                   DeviceBody body, EngineStartOptions options = {});

// Frees what the audio thread handed back, then queues one command under the command lock; refuses with "audio queue full" or "audio queue
// poisoned". A refused command is destroyed here, with everything it carries.
base::Result<void> push_command(Engine& engine, EngineCommand command);

// The same without giving the command up on a full ring: true when it was queued (it is moved
// from), false when the ring is full (it is left as it was, to be offered again); refuses with
// "audio queue poisoned".
// The output callback's source rack builds no source: a SetTimeline goes with a default source
// (the SoundFont source for the engine's font and rate, or the silent source) for each of its
// parts' slots that holds none, built here on the sending thread; the audio thread only moves
// them in (the sources the record carries already count first). Slots that a SetSource past
// the rack's end skips hold none until then. Nothing is built for a record the full ring
// refuses; a refused record is left as it was given.
base::Result<bool> try_push_command(Engine& engine, EngineCommand& command);

// Whether a take is being recorded (false when the recorder's lock is poisoned).
bool engine_recording_active(Engine& engine);

}  // namespace ortle::audio
