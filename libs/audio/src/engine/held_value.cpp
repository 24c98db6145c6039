// Reading the hold table on the audio thread: no lock, no allocation, bounded work.

#include <bit>

#include "ortle/audio/engine/hold_table.hpp"

namespace ortle::audio {

namespace {

HeldValue decode(std::uint32_t bits) noexcept {
    if (bits == HoldTable::no_hold_bits) return {};
    if (bits == HoldTable::off_bits) return {HoldState::Off, 0.0f};
    return {HoldState::Held, std::bit_cast<float>(bits)};
}

}  // namespace

std::atomic<std::uint32_t>* HoldTable::slot_of(HoldTarget target) noexcept {
    if (target.kind == HoldKind::Master) return &master_;
    if (target.parameter > kHoldPan) return nullptr;
    const std::size_t slot = std::size_t{target.index} * 2 + target.parameter;
    switch (target.kind) {
        case HoldKind::TabTrack:
            return target.index < tab_tracks ? &tab_[slot] : nullptr;
        case HoldKind::AudioTrack:
            return target.index < audio_tracks ? &audio_[slot] : nullptr;
        case HoldKind::Bus:
            return target.index < buses ? &bus_[slot] : nullptr;
        default:
            return nullptr;
    }
}

const std::atomic<std::uint32_t>* HoldTable::slot_of(HoldTarget target) const noexcept {
    return const_cast<HoldTable*>(this)->slot_of(target);
}

std::uint64_t hold_key(HoldTarget target) noexcept {
    if (target.kind != HoldKind::TrackSend && target.kind != HoldKind::AudioSend) return 0;
    const std::uint64_t code = target.kind == HoldKind::TrackSend ? 0 : 1;
    return ((code + 1) << 56) + (std::uint64_t{target.index} << 16) + target.parameter;
}

HeldValue held_value(const HoldTable& table, HoldTarget target) noexcept {
    if (table.count_.load(std::memory_order_acquire) == 0) return {};
    if (hold_key(target) == 0) {
        const std::atomic<std::uint32_t>* slot = table.slot_of(target);
        return slot != nullptr ? decode(slot->load(std::memory_order_acquire)) : HeldValue{};
    }
    const std::uint64_t key = hold_key(target);
    for (std::size_t i = 0; i < HoldTable::send_entries; ++i) {
        const std::uint32_t before = table.send_generations_[i].load(std::memory_order_acquire);
        if (table.send_keys_[i].load(std::memory_order_acquire) != key) continue;
        // Acquire loads: the generation below is read after the key and the value, and sees any
        // change of hands whose key or value they saw.
        const std::uint32_t bits = table.send_values_[i].load(std::memory_order_acquire);
        const std::uint32_t after = table.send_generations_[i].load(std::memory_order_relaxed);
        // The entry changed hands while it was read: treat it as released.
        if ((before & 1u) != 0 || before != after) return {};
        return decode(bits);
    }
    return {};
}

std::uint32_t hold_count(const HoldTable& table) noexcept { return table.count_.load(std::memory_order_acquire); }

}  // namespace ortle::audio
