#pragma once
// What the host's threads share in serve mode. HostShared needs no lock: blocksDone grows by one
// per block, hangMs is taken with a swap, the rest are single stores that polling threads read.
// PluginCell is the host's only lock: the audio thread holds it for each whole block, the main
// thread while a request uses the plug-in, and idle work only tries it. It remembers a holder
// that failed (an exception left its scope): such a cell is broken for good.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ortle/base/guarded.hpp"
#include "plugin/hosted_plugin.hpp"

namespace ortle::plughost {

struct HostShared {
    std::atomic<std::uint64_t> blocks_done{0};  // blocks processed since start (audio thread)
    std::atomic<std::uint64_t> stuck_ms{0};     // how long one block may run before the heartbeat stops; 0: 10 s
    std::atomic<std::uint64_t> hang_ms{0};      // test delay the audio thread sleeps inside its next block
    std::atomic<std::uint64_t> orphan_ms{0};    // grace time after the end of input; 0: 20 s
    std::atomic<bool> stop{false};              // end of service
    std::atomic<bool> frozen{false};            // test state: no blocks, no heartbeats
    std::atomic<bool> in_block{false};          // a block is being processed
};

using PluginCell = base::Guarded<std::unique_ptr<HostedPlugin>>;

// Ends the process with a failure status (1) and a line on standard error, for a request or the
// shutdown that needs a broken cell.
[[noreturn]] void end_for_broken_cell();

// Sleeps `ms` milliseconds, however many a request asked for (a test hook's delay or grace time).
void sleep_for_ms(std::uint64_t ms);

}  // namespace ortle::plughost
