#pragma once
// The two ends of one exchange in one process, for the audio thread's tests: the desktop's
// writer and the host's audio loop (host_audio_loop) on a thread of its own.
//
//   BlockRig rig(2, 64);
//   rig.load(std::make_unique<FakePlugin>(2, 0.5f, 0));
//   rig.start();
//   const BlockStatus status = rig.block(input, output, BlockWait::up_to(std::chrono::seconds(5)));

#include <memory>
#include <vector>

#include "audio/host_shared.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost::testing {

class BlockRig {
public:
    BlockRig(std::uint32_t channels, std::uint32_t max_frames, bool wake_event = true);
    ~BlockRig();  // stops and joins the loop

    void load(std::unique_ptr<HostedPlugin> plugin) { *cell.lock() = std::move(plugin); }
    // Starts the host's loop (call after any set-up of the exchange's counters).
    void start();
    // Stops the loop and waits for it.
    void stop();
    // One block of constant input `value` on every channel, `frames` long; the outputs come back.
    BlockStatus block(std::vector<std::vector<float>>& outputs, std::size_t frames, float value, BlockWait wait,
                      std::span<const ParamChange> params = {}, std::span<const MidiEvent> midi = {});

    base::testing::TempFolder folder{"block-rig"};
    std::shared_ptr<Exchange> exchange;
    ExchangeWriter writer;
    HostShared shared;
    PluginCell cell;

private:
    base::Thread loop_;
    std::vector<std::vector<float>> inputs_;
};

}  // namespace ortle::plughost::testing
