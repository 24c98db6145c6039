// Runs on the desktop's audio threads: neither allocates, locks nor does I/O (the one system call
// is the wake-up of a sleeping host).
#include <algorithm>
#include <cstring>

#include "ortle/base/realtime.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"

namespace ortle::plughost {

namespace {

void zero_all(std::span<const std::span<float>> outputs) noexcept {
    for (const auto& out : outputs) std::fill(out.begin(), out.end(), 0.0f);
}

// An output no longer than from is left as it is.
void zero_from(std::span<const std::span<float>> outputs, std::size_t from) noexcept {
    for (const auto& out : outputs) {
        if (from < out.size()) std::fill(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), 0.0f);
    }
}

// Fills one half of the exchange without announcing it; the host learns of it from request_seq,
// stored by the caller afterwards. The caller has already cut frames to max_frames, which keeps
// the writes inside a plane. Inputs beyond the exchange's channels are ignored.
void write_block(Exchange& exchange, unsigned half, std::size_t frames, std::span<const std::span<const float>> inputs,
                 std::span<const ParamChange> params, std::span<const MidiEvent> midi) noexcept {
    for (std::uint32_t c = 0; c < exchange.channels(); ++c) {
        float* plane = exchange.input(half, c);
        std::size_t copied = 0;
        if (c < inputs.size()) {
            copied = std::min(frames, inputs[c].size());
            std::memcpy(plane, inputs[c].data(), copied * sizeof(float));
        }
        // A channel without (enough) input is silent over the whole block.
        std::fill(plane + copied, plane + frames, 0.0f);
    }
    // Changes beyond the record area are dropped from the end, so the earliest in the caller's
    // order survive. The same holds for the MIDI events below.
    const std::size_t param_count = std::min(params.size(), max_block_params);
    for (std::size_t i = 0; i < param_count; ++i) std::memcpy(exchange.param_record(half, i), &params[i], sizeof(ParamChange));
    exchange.param_count(half).store(static_cast<std::uint32_t>(param_count), std::memory_order_relaxed);
    const std::size_t midi_count = std::min(midi.size(), max_block_midi);
    for (std::size_t i = 0; i < midi_count; ++i) std::memcpy(exchange.midi_record(half, i), &midi[i], sizeof(MidiEvent));
    exchange.midi_count(half).store(static_cast<std::uint32_t>(midi_count), std::memory_order_relaxed);
}

BlockStatus late(ExchangeWriter& writer) noexcept {
    if (writer.late) writer.late->fetch_add(1, std::memory_order_relaxed);
    return BlockStatus::Late;
}

}  // namespace

// Copies at most frames samples per output and leaves the rest of a longer buffer alone, which is
// why the caller follows up with zero_from. Outputs without a channel in the exchange are silenced
// over their full length.
void read_exchange_outputs(const Exchange& exchange, unsigned half, std::size_t frames,
                           std::span<const std::span<float>> outputs) noexcept {
    frames = std::min<std::size_t>(frames, exchange.max_frames());
    for (std::size_t j = 0; j < outputs.size(); ++j) {
        const auto& out = outputs[j];
        if (j < exchange.channels()) {
            std::memcpy(out.data(), exchange.output(half, static_cast<std::uint32_t>(j)),
                        std::min(frames, out.size()) * sizeof(float));
        } else {
            std::fill(out.begin(), out.end(), 0.0f);
        }
    }
}

BlockStatus exchange_block(ExchangeWriter& writer, std::span<const std::span<const float>> inputs,
                           std::span<const std::span<float>> outputs, BlockWait wait,
                           std::span<const ParamChange> params, std::span<const MidiEvent> midi) noexcept {
    Exchange& exchange = *writer.exchange;
    std::size_t frames = !inputs.empty() ? inputs[0].size() : !outputs.empty() ? outputs[0].size() : 0;
    frames = std::min<std::size_t>(frames, exchange.max_frames());

    if (writer.stopped->load(std::memory_order_acquire)) {
        zero_all(outputs);
        return BlockStatus::Stopped;
    }
    // Zero means that this writer has not joined yet. It continues after the last published
    // number, and clears its own frame counts so that it does not take another writer's block for
    // its own previous one.
    if (writer.next_seq == 0) {
        writer.next_seq = exchange.request_seq().load(std::memory_order_acquire) + 1;
        writer.published = {0, 0};
    }
    // Blocks of equal parity share a half: block 5 reuses that of block 3, so it needs done to be
    // at least 3. With done at 2 nothing is written and next_seq stays 5, so the next call tries
    // the same number again. Below 3 there is no earlier block, and the subtraction could wrap.
    const std::uint64_t done = exchange.done_seq().load(std::memory_order_acquire);
    // The half this block would use still holds a block the host has not finished.
    if (writer.next_seq >= 3 && done < writer.next_seq - 2) {
        zero_all(outputs);
        return late(writer);
    }

    const std::uint64_t s = writer.next_seq;
    const unsigned h = static_cast<unsigned>(s & 1);
    write_block(exchange, h, frames, inputs, params, midi);
    exchange.frames(h).store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
    writer.published[h] = static_cast<std::uint32_t>(frames);
    // The release store publishes the relaxed writes above it; a host that loads this number with
    // acquire sees the complete block. Storing it earlier would expose a half-written one.
    exchange.request_seq().store(s, std::memory_order_release);
    // Signalled after the number is stored, so that a woken host finds the new block.
    if (const WakeEvent* wake = exchange.wake_event()) wake->signal();
    writer.next_seq = s + 1;

    if (!wait.waits()) {
        // Without waiting, the caller hears the block before this one, from the other half. A
        // count of 0 means this writer put no frames there.
        const std::uint32_t previous = writer.published[h ^ 1];
        if (s == 1 || previous == 0) {
            zero_all(outputs);
            return BlockStatus::NoOutputYet;
        }
        if (exchange.done_seq().load(std::memory_order_acquire) >= s - 1) {
            // After a block of 16 frames, a call for 64 gets 16 samples and 48 zeros.
            const std::size_t m = std::min<std::size_t>(frames, previous);
            read_exchange_outputs(exchange, h ^ 1, m, outputs);
            zero_from(outputs, m);
            return BlockStatus::Output;
        }
        zero_all(outputs);
        return late(writer);
    }

    // A host that died or hung would otherwise cost the whole wait on every later block: a
    // heartbeat that stays still for longer than stalled_host_limit stops the link, and a link
    // stopped meanwhile ends the wait.
    const auto start = std::chrono::steady_clock::now();
    // The earlier of the relative limit and the absolute deadline, if there is one, ends the wait.
    auto deadline = start + wait.limit();
    if (const auto until = wait.deadline(); until && *until < deadline) deadline = *until;
    std::uint64_t beat = exchange.heartbeat().load(std::memory_order_relaxed);
    auto beat_seen = start;
    // The finished number is tested before the clock, so a result that is already there is taken
    // even with the time used up. On a timeout the block stays published and the next call moves
    // on to the following number.
    while (exchange.done_seq().load(std::memory_order_acquire) < s) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            zero_all(outputs);
            return late(writer);
        }
        if (const std::uint64_t current = exchange.heartbeat().load(std::memory_order_relaxed); current != beat) {
            beat = current;
            beat_seen = now;
        } else if (now - beat_seen > stalled_host_limit) {
            // The check just below sees this store in the same pass, and later calls return at the
            // top without touching the exchange.
            writer.stopped->store(true, std::memory_order_release);
        }
        if (writer.stopped->load(std::memory_order_acquire)) {
            zero_all(outputs);
            return BlockStatus::Stopped;
        }
        base::pause_hint();
    }
    read_exchange_outputs(exchange, h, frames, outputs);
    return BlockStatus::Output;
}

}  // namespace ortle::plughost
