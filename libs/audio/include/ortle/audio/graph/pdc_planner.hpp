// Shared by the audio thread and the delay-compensation planner: what the audio thread calls here
// allocates, locks and does I/O nowhere (it reads and writes the atomics alone).
#pragma once
// The live render's delay-compensation plans, built on a thread of their own: the audio thread
// hands over the latencies it reads (no allocation), the planner builds the plan (its vectors and
// delay lines) and hands it back ready; the plan it replaced goes back to the planner, which frees
// it. One build is under way at a time; the render asks again when its latencies moved meanwhile.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>  // audio thread: the planner's own thread, started and joined off the audio thread

#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/graph/delay_compensation.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio {

struct AudioTrackSet;

// What a plan is made from: each slot's, audio track's and bus chain's latency, the master
// chain's, and the graph and audio tracks they were read for. Entries past the counts are 0.
struct PdcInputs {
    std::array<std::uint32_t, kRackSlots> slots{};
    std::array<std::uint32_t, kAudioTracks> tracks{};
    std::array<std::uint32_t, kBuses> buses{};
    std::size_t slot_count = 0;
    std::size_t track_count = 0;
    std::size_t bus_count = 0;
    std::uint32_t master = 0;
    const BusGraph* graph = nullptr;
    const AudioTrackSet* audio_tracks = nullptr;

    bool operator==(const PdcInputs&) const = default;
};

class PdcPlanner {
public:
    PdcPlanner();
    ~PdcPlanner();
    PdcPlanner(const PdcPlanner&) = delete;
    PdcPlanner& operator=(const PdcPlanner&) = delete;

    // Audio thread: hands the inputs (and the graph, kept alive until the build is done) over;
    // false while a build or a release is under way (ask again at a later block).
    bool request(const PdcInputs& inputs, const std::shared_ptr<const BusGraph>& graph) noexcept;
    // Audio thread: the plan built and the inputs it was built from, once ready; none before.
    std::optional<PdcState>* ready() noexcept;
    const PdcInputs& built_from() const noexcept { return inputs_; }
    // Audio thread: the ready plan was swapped with the render's; what it holds now (the plan
    // replaced) is freed on the planner's thread.
    void retire() noexcept;

    // Plans built so far (tests).
    std::uint64_t builds() const noexcept { return builds_.load(std::memory_order_relaxed); }

private:
    enum State : int { kIdle, kRequested, kReady, kRetired, kQuit };
    void run();

    std::atomic<int> state_{kIdle};
    std::atomic<std::uint64_t> builds_{0};
    PdcInputs inputs_;
    std::shared_ptr<const BusGraph> graph_;
    std::optional<PdcState> plan_;
    std::thread worker_;
};

}  // namespace ortle::audio
