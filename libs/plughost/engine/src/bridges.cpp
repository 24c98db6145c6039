#include <algorithm>
#include <limits>

#include "ortle/plughost/engine/bridges.hpp"

namespace ortle::plughost {

namespace {

BlockWait first_wait(bool offline) {
    return BlockWait::up_to(offline ? offline_bridge_wait : short_bridge_wait);
}

}  // namespace

std::optional<std::uint32_t> parse_param_id(std::string_view name) {
    if (!name.empty() && name.front() == '+') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint64_t id = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(c - '0');
        if (id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(id);
}

namespace {

// A report past this is broken; the delay taken is capped so that the sum stays in range.
constexpr std::uint32_t max_reported_latency = 1u << 20;

std::uint32_t frames_of(std::chrono::milliseconds time, std::uint32_t sample_rate) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{sample_rate} * time.count() / 1000));
}

}  // namespace

EffectBridge::EffectBridge(ExchangeWriter writer, std::uint32_t latency, bool offline, std::uint32_t sample_rate,
                           Handover handover)
    : writer_(std::move(writer)),
      wait_(first_wait(offline)),
      offline_(offline),
      latency_(latency),
      fade_frames_(frames_of(stopped_fade_time, sample_rate)),
      handover_(std::move(handover)),
      phase_(handover_.from != nullptr && !offline ? Phase::Waiting : Phase::None),
      handover_frames_(frames_of(handover_fade_time, sample_rate)),
      settle_limit_chunks_(frames_of(handover_settle_time, sample_rate) / bridge_chunk_frames + 1) {
    // Nothing to fade from: whoever waits for the flag need not wait.
    if (phase_ == Phase::None && handover_.done) handover_.done->store(true, std::memory_order_release);
}

std::optional<std::size_t> EffectBridge::param_index(std::string_view name) const {
    const auto id = parse_param_id(name);
    if (!id) return std::nullopt;
    return std::size_t{*id};
}

// A bridge follows the delay the plug-in reports with its blocks (the host writes it into the
// exchange's header after each one), so a change is compensated at the render's next block, and
// a plug-in that gives its delay only from its first block (LSP's VST2 effects) is compensated
// from the block after it: live, and in an offline render, which takes its latency off the start
// once it has rendered all.
std::uint32_t EffectBridge::latency() const {
    std::uint32_t own = latency_;
    if (writer_.exchange)
        if (const std::optional<std::uint32_t> reported =
                latency_of_word(writer_.exchange->reported_latency().load(std::memory_order_relaxed)))
            own = std::min(*reported, max_reported_latency);
    return own + static_cast<std::uint32_t>(bridge_chunk_frames) +
           (wait_.waits() ? 0u : static_cast<std::uint32_t>(bridge_chunk_frames));
}

void EffectBridge::set_wait_for_host(bool wait) {
    if (offline_) return;
    if (wait) {
        if (!wait_.waits()) wait_ = BlockWait::up_to(short_bridge_wait);
        return;
    }
    if (!wait_.waits()) return;
    wait_ = BlockWait::never();
    // The next exchange hands back the result of a chunk that is already queued.
    if (started_ && !skip_next_) {
        queue_left_.fit(bridge_chunk_frames);
        queue_right_.fit(bridge_chunk_frames);
        skip_next_ = true;
    }
}

InstrumentBridge::InstrumentBridge(ExchangeWriter writer, std::uint32_t latency, bool offline)
    : writer_(std::move(writer)), wait_(first_wait(offline)), offline_(offline), latency_(latency) {}

std::uint32_t InstrumentBridge::latency() const {
    return latency_ + static_cast<std::uint32_t>(bridge_chunk_frames) +
           (wait_.waits() ? 0u : static_cast<std::uint32_t>(bridge_chunk_frames));
}

bool InstrumentBridge::held(std::uint8_t channel, std::uint8_t key) const {
    return (held_[channel & 0x0F][(key & 0x7F) >> 6] >> (key & 63)) & 1;
}

std::unique_ptr<EffectBridge> new_realtime_effect_bridge(ExchangeWriter writer, std::uint32_t latency,
                                                        std::uint32_t sample_rate, Handover handover) {
    return std::make_unique<EffectBridge>(std::move(writer), latency, false, sample_rate, std::move(handover));
}
std::unique_ptr<EffectBridge> new_offline_effect_bridge(ExchangeWriter writer, std::uint32_t latency) {
    return std::make_unique<EffectBridge>(std::move(writer), latency, true);
}
std::unique_ptr<InstrumentBridge> new_realtime_instrument_bridge(ExchangeWriter writer, std::uint32_t latency) {
    return std::make_unique<InstrumentBridge>(std::move(writer), latency, false);
}
std::unique_ptr<InstrumentBridge> new_offline_instrument_bridge(ExchangeWriter writer, std::uint32_t latency) {
    return std::make_unique<InstrumentBridge>(std::move(writer), latency, true);
}

}  // namespace ortle::plughost
