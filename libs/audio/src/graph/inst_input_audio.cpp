// Instrument inputs on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/inst_input.hpp"

#include <algorithm>

#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

InstInputState* input_state() {
    RenderThreadState* bound = render_thread_state();
    return bound != nullptr ? &bound->inst_inputs : nullptr;
}

bool same_source(const InstInputBuffer& buffer, const InputSource& source) {
    return buffer.kind == source.kind && buffer.index == source.index;
}

}  // namespace

// Only the counts are cleared. The pool keeps its buffers, but with source_count at 0 the next
// setup takes none of them over.
void inst_input_reset() {
    InstInputState* st = input_state();
    if (st == nullptr) return;
    st->source_count = 0;
    st->slot_count = 0;
    st->enabled_count = 0;
}

// Maps each slot to a position in sources, and each position to a pool entry, so slots with the
// same source share one buffer. If slots 0 and 2 take audio track 1 and slot 1 takes bus 0, two
// sources are listed and the slots get positions 0, 1 and 0.
void inst_input_setup(const InputSources& sources) {
    InstInputState* st = input_state();
    if (st == nullptr) return;
    const std::size_t slots = std::min(sources.size(), InstInputState::kSlots);
    // Each setup switches its slots on again, also when it returns early below.
    st->enabled_count = slots;
    std::fill_n(st->enabled.begin(), slots, std::uint8_t{1});
    const bool any = std::any_of(sources.begin(), sources.begin() + static_cast<std::ptrdiff_t>(slots),
                                 [](const auto& entry) { return entry.has_value(); });
    if (!any && st->source_count == 0) {
        st->slot_count = 0;
        return;
    }

    // The old sources that some slot still takes keep their pool entries (and their sound); the
    // others return to the pool before new entries are taken from it, so 64 always suffice.
    const std::array<std::uint8_t, InstInputState::kSources> old = st->sources;
    const std::size_t old_count = st->source_count;
    std::array<bool, InstInputState::kSources> kept{};
    for (std::size_t p = 0; p < slots; ++p) {
        if (!sources[p]) continue;
        for (std::size_t o = 0; o < old_count; ++o) {
            if (same_source(st->pool[old[o]], *sources[p])) kept[o] = true;
        }
    }
    std::array<bool, InstInputState::kSources> in_use{};
    for (std::size_t o = 0; o < old_count; ++o) {
        if (kept[o]) in_use[old[o]] = true;
    }

    std::size_t count = 0;
    for (std::size_t p = 0; p < slots; ++p) {
        InstInputState::SlotEntry& entry = st->slot_map[p];
        entry = {};
        if (!sources[p]) continue;
        const InputSource& source = *sources[p];
        // count stands for "not listed yet"; the search replaces it when an earlier slot has the
        // same source.
        std::size_t position = count;
        for (std::size_t s = 0; s < count; ++s) {
            if (same_source(st->pool[st->sources[s]], source)) {
                position = s;
                break;
            }
        }
        if (position == count) {
            std::size_t taken = InstInputState::kSources;
            for (std::size_t o = 0; o < old_count && taken == InstInputState::kSources; ++o) {
                if (kept[o] && same_source(st->pool[old[o]], source)) taken = old[o];
            }
            if (taken == InstInputState::kSources) {
                // Entries of kept sources are already marked, and marking this one at once stops
                // the next new source from taking it as well.
                taken = static_cast<std::size_t>(std::find(in_use.begin(), in_use.end(), false) - in_use.begin());
                in_use[taken] = true;
                st->pool[taken] = InstInputBuffer{source.kind, source.index};
            }
            // This writes over st->sources, so the lookup of former entries reads the copy in old.
            st->sources[count++] = static_cast<std::uint8_t>(taken);
        }
        entry = {true, static_cast<std::uint8_t>(position)};
    }
    st->source_count = count;
    st->slot_count = slots;
}

bool inst_input_active() {
    const InstInputState* st = input_state();
    return st != nullptr && st->source_count > 0;
}

// Turns the last block's captures into this block's input, so an instrument hears its source one
// block late, whichever of the two renders first. It has to run once a block, before the captures.
void inst_input_begin() {
    InstInputState* st = input_state();
    if (st == nullptr) return;
    for (std::size_t s = 0; s < st->source_count; ++s) {
        InstInputBuffer& buffer = st->pool[st->sources[s]];
        std::swap(buffer.capture_left, buffer.read_left);
        std::swap(buffer.capture_right, buffer.read_right);
        // A source that captured nothing in the last block has 0 frames here, so inst_input_read
        // gives silence and not the older sound left in the buffer.
        buffer.frames_readable = buffer.frames_written;
        buffer.frames_written = 0;
    }
}

void inst_input_set_enabled(std::size_t slot, bool enabled) {
    InstInputState* st = input_state();
    if (st == nullptr || slot >= st->enabled_count) return;
    st->enabled[slot] = enabled ? 1 : 0;
}

// A second capture of the same source in a block replaces the first from its start; it doesn't
// add.
void inst_input_capture(InputKind kind, std::uint32_t index, std::span<const float> left,
                        std::span<const float> right) {
    InstInputState* st = input_state();
    if (st == nullptr) return;
    for (std::size_t s = 0; s < st->source_count; ++s) {
        InstInputBuffer& buffer = st->pool[st->sources[s]];
        if (buffer.kind != kind || buffer.index != index) continue;
        const std::size_t d = std::min({left.size(), right.size(), buffer.capture_left.size()});
        std::copy_n(left.begin(), d, buffer.capture_left.begin());
        std::copy_n(right.begin(), d, buffer.capture_right.begin());
        buffer.frames_written = static_cast<std::uint32_t>(d);
        // Setup lists a source once, so no later entry can match.
        return;
    }
}

// False means the slot has no source, and the buffers are left alone; a disabled slot returns true
// with silence.
bool inst_input_read(std::size_t slot, std::span<float> left, std::span<float> right) {
    const InstInputState* st = input_state();
    if (st == nullptr || slot >= st->slot_count || !st->slot_map[slot].has_source) return false;
    const InstInputBuffer& buffer = st->pool[st->sources[st->slot_map[slot].position]];
    const bool enabled = slot >= st->enabled_count || st->enabled[slot] != 0;
    // With 128 frames asked and 100 readable, 100 are copied and the last 28 zeroed. A disabled
    // slot gets c = 0 and is zeroed throughout.
    const std::size_t c = enabled ? std::min({left.size(), std::size_t{buffer.frames_readable}, right.size()}) : 0;
    std::copy_n(buffer.read_left.begin(), c, left.begin());
    std::copy_n(buffer.read_right.begin(), c, right.begin());
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(c), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(c), right.end(), 0.0f);
    return true;
}

}  // namespace ortle::audio
