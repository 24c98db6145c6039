// The writers of the hold table, on desktop threads under the table's lock.

#include <bit>
#include <cmath>
#include <limits>

#include "ortle/audio/engine/hold_table.hpp"

namespace ortle::audio {

namespace {

constexpr std::uint32_t kNone = HoldTable::no_hold_bits;

std::uint32_t pattern_of(HoldMode mode, float value) {
    switch (mode) {
        case HoldMode::Release:
            return HoldTable::no_hold_bits;
        case HoldMode::Off:
            return HoldTable::off_bits;
        case HoldMode::Value:
            break;
    }
    // A NaN could read back as one of the two markers.
    if (std::isnan(value)) value = -std::numeric_limits<float>::infinity();
    return std::bit_cast<std::uint32_t>(value);
}

bool is_send(HoldKind kind) { return kind == HoldKind::TrackSend || kind == HoldKind::AudioSend; }

// Changes a send entry's key while its generation is odd, so that a reader never pairs the old
// key with a new value.
void store_key(std::atomic<std::uint64_t>& key, std::atomic<std::uint32_t>& generation, std::uint64_t value) {
    const std::uint32_t g = generation.load(std::memory_order_relaxed);
    generation.store(g + 1, std::memory_order_relaxed);
    // A reader that sees the new key (acquire) then sees the odd generation too.
    key.store(value, std::memory_order_release);
    generation.store(g + 2, std::memory_order_release);
}

}  // namespace

HoldTable::HoldTable() {
    for (auto& s : tab_) s.store(kNone, std::memory_order_relaxed);
    for (auto& s : audio_) s.store(kNone, std::memory_order_relaxed);
    for (auto& s : bus_) s.store(kNone, std::memory_order_relaxed);
    master_.store(kNone, std::memory_order_relaxed);
    for (auto& k : send_keys_) k.store(0, std::memory_order_relaxed);
    for (auto& v : send_values_) v.store(kNone, std::memory_order_relaxed);
    for (auto& g : send_generations_) g.store(0, std::memory_order_relaxed);
}

bool set_automation_hold(HoldTable& table, HoldTarget target, HoldMode mode, float value) {
    // A holder that failed cannot leave the table half-changed: every change is one exchange.
    std::lock_guard lock(table.writers_);
    const std::uint32_t x = pattern_of(mode, value);
    auto adjust_count = [&](std::uint32_t old) {
        if (old == kNone && x != kNone) table.count_.fetch_add(1, std::memory_order_release);
        if (old != kNone && x == kNone) table.count_.fetch_sub(1, std::memory_order_release);
    };

    if (!is_send(target.kind)) {
        std::atomic<std::uint32_t>* slot = table.slot_of(target);
        if (slot == nullptr) return false;
        adjust_count(slot->exchange(x, std::memory_order_acq_rel));
        return true;
    }

    const std::uint64_t key = hold_key(target);
    for (std::size_t i = 0; i < HoldTable::send_entries; ++i) {
        if (table.send_keys_[i].load(std::memory_order_relaxed) != key) continue;
        adjust_count(table.send_values_[i].exchange(x, std::memory_order_acq_rel));
        if (mode == HoldMode::Release) store_key(table.send_keys_[i], table.send_generations_[i], 0);
        return true;
    }
    if (mode == HoldMode::Release) return true;
    for (std::size_t i = 0; i < HoldTable::send_entries; ++i) {
        if (table.send_keys_[i].load(std::memory_order_relaxed) != 0) continue;
        // The value first: a reader that finds the key already sees it.
        table.send_values_[i].store(x, std::memory_order_release);
        store_key(table.send_keys_[i], table.send_generations_[i], key);
        table.count_.fetch_add(1, std::memory_order_release);
        return true;
    }
    return false;
}

void clear_automation_holds(HoldTable& table) {
    std::lock_guard lock(table.writers_);
    for (auto& s : table.tab_) s.store(kNone, std::memory_order_release);
    for (auto& s : table.audio_) s.store(kNone, std::memory_order_release);
    for (auto& s : table.bus_) s.store(kNone, std::memory_order_release);
    table.master_.store(kNone, std::memory_order_release);
    for (std::size_t i = 0; i < HoldTable::send_entries; ++i) {
        table.send_values_[i].store(kNone, std::memory_order_release);
        if (table.send_keys_[i].load(std::memory_order_relaxed) != 0) {
            store_key(table.send_keys_[i], table.send_generations_[i], 0);
        }
    }
    table.count_.store(0, std::memory_order_release);
}

}  // namespace ortle::audio
