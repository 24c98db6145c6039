#include "server/heartbeat.hpp"

#include "crash/crash_lines.hpp"

namespace ortle::plughost {

bool HeartbeatTick::tick(const HostShared& shared, std::int64_t now_ns) {
    const std::uint64_t count = shared.blocks_done.load();
    if (!shared.in_block.load() || previous_ != count) started_ns_ = now_ns;
    previous_ = count;
    if (shared.frozen.load()) return false;
    const std::uint64_t stuck_ms = shared.stuck_ms.load();
    const std::int64_t limit_ns = stuck_ms == 0 ? 10'000'000'000 : static_cast<std::int64_t>(std::min<std::uint64_t>(stuck_ms, 9'000'000'000'000)) * 1'000'000;
    return now_ns - started_ns_ < limit_ns;
}

void beat_heartbeat(HostShared& shared, Exchange& exchange, base::Clock& clock) {
    install_crash_stack();
    HeartbeatTick heartbeat(clock.now_ns());
    std::int64_t next = clock.now_ns();
    while (!shared.stop.load()) {
        const std::int64_t now = clock.now_ns();
        if (heartbeat.tick(shared, now)) exchange.heartbeat().fetch_add(1);
        next = std::max(next + heartbeat_period_ns, now);
        clock.sleep_until(next);
    }
}

}  // namespace ortle::plughost
