#pragma once
// The engine processors of plug-in slots. A live processor is a bridge on the slot's running
// host (synced first), so the plug-in keeps its state and window between engine rebuilds; its
// bridge never waits and reports the plug-in's latency plus 128 frames. An offline processor (an
// export, a bounce) runs on an instance of its own that is never entered in the table: it loads
// the live host's current state, else the saved one, ignores failure records, starts without the
// table's lock, and lives in the render's keep-alive list; its bridge waits for every block and
// reports the latency plus 64 frames.
//
// The keep-alive list checks its hosts at least every kOfflineCheckPeriod while the render runs,
// so a host that dies mid-render is marked stopped and its blocks pass through at once instead of
// each waiting for the bridge's limit.

#include <chrono>
#include <cstdint>
#include <memory>

#include "ortle/base/result.hpp"
#include "plugins/slots/slot_start.hpp"

namespace ortle::desktop {

inline constexpr std::chrono::milliseconds kOfflineCheckPeriod{250};

struct OfflineInstance {
    std::unique_ptr<plughost::PluginHost> host;
    HostLink link;
    std::uint32_t latency = 0;
};

// A separate instance of the slot's plug-in for an offline render.
base::Result<OfflineInstance> start_offline_instance(PluginSlotTable& table, const project::PluginRef& plugin,
                                                     std::uint32_t sample_rate);

// Moves the host into the render's keep-alive list (joining the list's host watch, or starting
// it when the list has none yet).
void keep_offline_host(OfflineProcessors& keep_alive, std::unique_ptr<plughost::PluginHost> host);

}  // namespace ortle::desktop
