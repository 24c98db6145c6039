#pragma once
// The heartbeat: every 50 ms the exchange's heartbeat counter goes up by one, unless one block
// has been in progress for longer than the stuck limit (stuck_ms, 10 s when 0) or the host is
// frozen. The desktop side takes a counter that stays for 2 s as a hung host.

#include <cstdint>
#include <optional>

#include "audio/host_shared.hpp"
#include "ortle/base/clock.hpp"
#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

inline constexpr std::int64_t heartbeat_period_ns = 50'000'000;

// One tick of the heartbeat. The stopwatch restarts whenever no block is in progress or a block
// finished since the last tick, so it shows how long the same block has been running.
class HeartbeatTick {
public:
    explicit HeartbeatTick(std::int64_t start_ns) : started_ns_(start_ns) {}
    // Whether the tick at `now_ns` gives a beat.
    bool tick(const HostShared& shared, std::int64_t now_ns);

private:
    std::int64_t started_ns_;
    std::optional<std::uint64_t> previous_;
};

// The heartbeat thread's body: ticks every period on `clock` until `stop`.
void beat_heartbeat(HostShared& shared, Exchange& exchange, base::Clock& clock);

}  // namespace ortle::plughost
