/*
 * Starts and stops the device thread and queues commands for it. engine_start makes the rings and
 * shared states, hands the thread its ends and waits for its reply; only a successful reply yields
 * an Engine, which holds the opposite ends. From then on commands go through try_push_command,
 * which also tracks the rack slots that hold a source, so that a new timeline travels with enough
 * sources to fill the empty ones. Destroying the Engine tells the thread to stop and waits for it.
 */
#include "ortle/audio/engine/engine.hpp"

#include <algorithm>
#include <bit>
#include <utility>
#include <variant>

#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

// Carries the results of a successful start into the constructor in one piece. Its ring ends are
// the counterparts of those given to the device thread; the input ring is absent because both its
// ends went there.
struct Engine::Parts {
    DeviceStarted started;
    DeviceInfo info;
    DeviceSetup setup;
    std::shared_ptr<const SoundFont> soundfont;
    std::shared_ptr<PlayerStatus> player_status;
    std::shared_ptr<RackMeters> rack_meters;
    std::shared_ptr<DeviceStatus> device_status;
    std::shared_ptr<InputShared> input_shared;
    std::shared_ptr<PreviewStart> preview_start;
    RingProducer<EngineCommand> commands;
    RingProducer<PreviewRef> previews;
    RingConsumer<Released> released;
    CaptureConsumers capture;
    base::Sender<StopDevice> control;
    base::Thread device_thread;
};

namespace {

template <class T>
base::Result<SpscRing<T>> make_ring(std::uint64_t capacity) {
    return SpscRing<T>::make(capacity);
}

}  // namespace

Engine::Engine(Parts parts)
    : output_device_name(std::move(parts.started.output_device_name)),
      sample_rate(parts.started.sample_rate),
      input_channel_count(parts.started.input_channels),
      input_note(std::move(parts.started.input_note)),
      input_channel_names(std::move(parts.info.input_channel_names)),
      input_device_name(std::move(parts.info.input_device_name)),
      setup(std::move(parts.setup)),
      soundfont(std::move(parts.soundfont)),
      player_status(std::move(parts.player_status)),
      rack_meters(std::move(parts.rack_meters)),
      device_status(std::move(parts.device_status)),
      input_shared(std::move(parts.input_shared)),
      preview_start(std::move(parts.preview_start)),
      command_producer(std::move(parts.commands)),
      preview_producer(std::move(parts.previews)),
      released(std::move(parts.released)),
      capture_consumers(std::move(parts.capture)),
      recorder(),
      control_(std::move(parts.control)),
      device_thread_(std::move(parts.device_thread)) {}

// Blocks until the device body has returned. The stop must be sent before the join: a body waiting
// on its control channel would otherwise not wake, and the join would not end.
Engine::~Engine() {
    // A body that already ended has dropped its receiver; the send then fails, which is fine.
    (void)control_.send(StopDevice{});
    if (device_thread_.joinable()) (void)device_thread_.join();
}

base::Result<std::unique_ptr<Engine>> engine_start(std::shared_ptr<const SoundFont> soundfont, DeviceSetup setup,
                                                   DeviceBody body, EngineStartOptions options) {
    // Everything the callbacks and the desktop side share is made before the device opens.
    auto player_status = std::make_shared<PlayerStatus>();
    auto commands = make_ring<EngineCommand>(kCommandRingCapacity);
    auto [reply_sender, reply_receiver] = base::channel<StartupReply>();
    auto device_info = std::make_shared<base::Guarded<DeviceInfo>>();
    auto [control_sender, control_receiver] = base::channel<StopDevice>();
    auto rack_meters = std::make_shared<RackMeters>();
    auto device_status = std::make_shared<DeviceStatus>();
    auto previews = make_ring<PreviewRef>(kPreviewRingCapacity);
    auto preview_start = std::make_shared<PreviewStart>();
    auto input_shared = std::make_shared<InputShared>();
    auto input = make_ring<float>(kInputRingCapacity);
    auto capture = make_ring<float>(kCaptureRingCapacity);
    auto block_marks = make_ring<BlockMark>(kMarkRingCapacity);
    auto clock_marks = make_ring<ClockMark>(kMarkRingCapacity);
    auto released = make_ring<Released>(kReleaseRingCapacity);
    // All rings are checked together, before the thread exists, so a failed allocation returns the
    // first error with nothing to shut down.
    for (const std::string* error : {commands ? nullptr : &commands.error(), previews ? nullptr : &previews.error(),
                                     input ? nullptr : &input.error(), capture ? nullptr : &capture.error(),
                                     block_marks ? nullptr : &block_marks.error(),
                                     clock_marks ? nullptr : &clock_marks.error(),
                                     released ? nullptr : &released.error()}) {
        if (error != nullptr) return base::fail(*error);
    }

    // The shared pointers and setup are copied because the Engine needs them too, while ring ends
    // are moved since each has a single owner. The order of the values must match the fields of
    // DeviceThreadStart.
    DeviceThreadStart start{
        std::move(reply_sender),
        std::move(control_receiver),
        setup,
        soundfont,
        player_status,
        rack_meters,
        device_status,
        input_shared,
        preview_start,
        device_info,
        std::move(commands->consumer),
        std::move(previews->consumer),
        std::move(input->consumer),
        std::move(clock_marks->producer),
        std::move(released->producer),
        std::move(input->producer),
        std::move(capture->producer),
        std::move(block_marks->producer),
    };
    // The lambda is mutable because it moves its captures out when it runs, so it can run only
    // once.
    auto thread = base::start_thread(
        "ortle-audio", [body = std::move(body), start = std::move(start)]() mutable { body(std::move(start)); });
    if (!thread) return base::fail(std::move(thread).error());

    base::Clock& clock = options.clock != nullptr ? *options.clock : base::real_clock();
    auto reply = reply_receiver.receive_for(options.reply_timeout, clock);
    // Covers two failures: no reply at all, by timeout or closed channel, and a reply that carries
    // the device's own error.
    if (!reply || !*reply) {
        // The thread is not waited for: it ends by itself once it has replied, or, replying late,
        // finds both channels closed.
        thread->detach();
        if (reply) return base::fail(std::move(*reply).error());
        return base::fail(reply.error() == base::ChannelError::timed_out ? kDeviceDidNotAnswer
                                                                         : "receiving on a closed channel");
    }

    DeviceInfo info;
    {
        auto slot = device_info->lock();
        // The device thread stores its info before it replies, so the slot is already filled if an
        // input was opened, and empty otherwise. The inner block releases the lock before the
        // Engine is built.
        info = std::exchange(*slot, DeviceInfo{});
    }
    Engine::Parts parts{
        std::move(**reply),
        std::move(info),
        std::move(setup),
        std::move(soundfont),
        std::move(player_status),
        std::move(rack_meters),
        std::move(device_status),
        std::move(input_shared),
        std::move(preview_start),
        std::move(commands->producer),
        std::move(previews->producer),
        std::move(released->consumer),
        CaptureConsumers{std::move(capture->consumer), std::move(block_marks->consumer),
                         std::move(clock_marks->consumer)},
        std::move(control_sender),
        std::move(*thread),
    };
    return std::unique_ptr<Engine>(new Engine(std::move(parts)));
}

// Returns true when the command is queued, false when the ring is full, and an error only when the
// producer's lock is poisoned. A SetTimeline command may gain sources on the way.
base::Result<bool> try_push_command(Engine& engine, EngineCommand& command) {
    {
        // Every push first clears out what the audio thread has handed back, even if the command
        // then finds no room. A poisoned lock skips only this step. The block ends before the
        // producer is locked, so the two locks are not held together.
        auto released = engine.released.lock();
        if (!released.poisoned()) drain_released(*released);
    }
    auto producer = engine.command_producer.lock();
    if (producer.poisoned()) return base::fail("audio queue poisoned");
    // Which slots hold a source follows the rack's rules: rack_resize to min(parts, 64) slots
    // fills every empty slot below that with the sources it is handed; rack_set_source puts its
    // source, or none, in its slot (below 64) and leaves the empty ones it skips empty.
    std::uint64_t& sourced = engine.rack_sourced_;
    if (auto* c = std::get_if<cmd::SetTimeline>(&command.payload)) {
        const std::size_t slots = c->timeline ? std::min(part_count(c->timeline->main), kRackSlots) : 0;
        // Sets the lowest bits, one per slot: 3 slots give 0b111 and no timeline gives 0. A full
        // rack is handled apart, since shifting by 64 is undefined.
        const std::uint64_t all = slots == kRackSlots ? ~std::uint64_t{0} : (std::uint64_t{1} << slots) - 1;
        // Counts the slots that are wanted but empty: with 4 slots and sourced at 0b0011, two
        // sources must come along.
        const auto adds = static_cast<std::size_t>(std::popcount(all & ~sourced));
        if (c->added_sources.size() < adds) {
            // Tested before any source is made, so a full ring does not cost that work on each
            // retry.
            if (producer->free_space() == 0) return false;
            while (c->added_sources.size() < adds) c->added_sources.push_back(make_soundfont_source(engine));
        }
        if (!producer->push(std::move(command))) return false;
        // Assigned rather than merged, because slots past the new count lose their source: going
        // from 4 slots to 2 turns 0b1111 into 0b0011.
        sourced = all;
        return true;
    }
    if (const auto* c = std::get_if<cmd::SetSource>(&command.payload); c != nullptr && c->slot < kRackSlots) {
        const std::uint64_t slot = std::uint64_t{1} << c->slot;
        // Read before the push, because c points into the command that is about to be moved away.
        const bool empties = !c->source;
        if (!producer->push(std::move(command))) return false;
        sourced = empties ? sourced & ~slot : sourced | slot;
        return true;
    }
    // Other commands leave the slot bits alone, as does a SetSource whose slot lies outside the
    // rack.
    return producer->push(std::move(command));
}

// For callers that do not retry: a full ring becomes an error here, and the command is given up.
base::Result<void> push_command(Engine& engine, EngineCommand command) {
    auto queued = try_push_command(engine, command);
    if (!queued) return base::fail(std::move(queued).error());
    if (!*queued) return base::fail("audio queue full");
    return {};
}

// A poisoned recorder lock counts as not recording.
bool engine_recording_active(Engine& engine) {
    auto recorder = engine.recorder.lock();
    return !recorder.poisoned() && static_cast<bool>(*recorder);
}

}  // namespace ortle::audio
