// The player status on the audio thread: nothing here allocates, locks or does I/O.
#include <algorithm>
#include <cmath>

#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/graph/block_render.hpp"

namespace ortle::audio {

// Each value is stored relaxed and on its own, so a reader may see some from this block beside
// some from the last.
void publish_player_status(RenderState& r) {
    if (!r.shared) return;
    PlayerStatus& status = *r.shared;
    constexpr auto relaxed = std::memory_order_relaxed;

    if (r.graph) {
        GraphState& g = *r.graph;
        // The exchange takes the request and clears it in one step, so one that arrives later
        // waits for the next call. After a restart the readings go out even if no new block was
        // counted.
        const bool reset = status.reset_loudness.exchange(0, std::memory_order_acq_rel) != 0;
        if (reset) loudness_meter_restart(g.loudness, r.sample_rate);
        if (reset || g.loudness.total_blocks != g.loudness_blocks_published) {
            g.loudness_blocks_published = g.loudness.total_blocks;
            const LoudnessReadings readings = loudness_readings(g.loudness);
            status.momentary.store(static_cast<float>(readings.momentary), relaxed);
            status.short_term.store(static_cast<float>(readings.short_term), relaxed);
            status.integrated.store(static_cast<float>(readings.integrated), relaxed);
            status.true_peak.store(static_cast<float>(readings.true_peak), relaxed);
        }
    }

    const Transport& t = r.player.transport;
    status.playing.store(t.playing ? 1 : 0, relaxed);
    status.counting_in.store(t.playing && t.start_tick > t.position ? 1 : 0, relaxed);
    status.second_timeline.store(t.written_order ? 1 : 0, relaxed);
    const double permille = playback_rate(t) * 1000.0;
    // clamp doesn't remove NaN, and casting NaN or a value past 32 bits to an integer is
    // undefined, so both are dealt with first. A rate of 1.25 gives 1250.
    const double speed = std::isnan(permille) ? 0.0 : std::clamp(permille, 0.0, 4294967295.0);
    status.speed.store(static_cast<std::uint32_t>(speed), relaxed);
    status.position.store(effective_position(t), relaxed);

    if (r.graph && r.graph->session != nullptr) {
        r.graph->session->publish(r);
    } else {
        // With no session to publish, the flag is cleared here so that an earlier value doesn't
        // stay.
        status.session_status.off_arrangement_any.store(0, relaxed);
    }
}

}  // namespace ortle::audio
