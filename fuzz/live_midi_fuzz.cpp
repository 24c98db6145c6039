// The live MIDI player on arbitrary device input: effect records, then blocks of messages with
// arbitrary lengths, transport flags, positions and tick rates (extreme ones included). At most
// 32 notes are ever held, every key sent is a MIDI key, every call returns, and once every key
// is released and the arpeggio has ended no note is left sounding.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/audio/player/live_midi.hpp"

using namespace ortle::audio;
using ortle::fuzz::check;

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    // Past the end this gives 0, and a 0 in turn makes real() return NaN, so a record or block cut
    // short is filled with zeros and NaN.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    double real() {
        switch (byte() % 8) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return std::numeric_limits<double>::infinity();
            case 2: return -1e300;
            case 3: return 1e300;
            default: {
                std::int32_t raw = 0;
                // The first byte is the highest. Shifting as unsigned keeps bits that reach the
                // sign position well defined, and the cast back brings negative values. Bytes 0,
                // 0, 1, 0 give 256 / 64 = 4.0.
                for (int i = 0; i < 4; ++i) raw = static_cast<std::int32_t>((static_cast<std::uint32_t>(raw) << 8) | byte());
                return raw / 64.0;
            }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Counts what reaches the instrument, per key.
struct CountingRack final : RackOps {
    // Rises with rack_note and falls with a release sent through rack_midi. A release that no
    // rack_note came before takes it below zero, so only a count above zero means a note left on.
    std::array<long, 128> sounding{};
    void rack_midi(RackSlot, std::uint8_t, std::uint8_t status, std::uint8_t key, std::uint8_t) override {
        // Must come before the indexing below, since the array has room for keys 0 to 127 only.
        check(key <= 127);
        // The mask drops the channel, so releases on all sixteen channels count.
        if ((status & 0xF0) == 0x80) --sounding[key];
    }
    void rack_note(RackSlot, std::uint8_t, std::uint8_t key, std::uint8_t velocity, std::uint8_t) override {
        // Velocity 0 is refused because a MIDI note-on with velocity 0 means a release, which
        // would upset the count.
        check(key <= 127 && velocity > 0 && velocity <= 127);
        ++sounding[key];
    }
    void rack_notes_off(bool) override {}
    void rack_set_param(std::uint16_t, std::uint64_t, ortle::audio::ParamIndex, float) override {}
    void rack_set_tempo(float) override {}
};

LiveMidiEffect record_of(Reader& in) {
    LiveMidiEffect fx;
    const std::uint8_t kinds[] = {0, 1, 2, 3, 255};
    fx.kind = kinds[in.byte() % 5];
    // Bytes from 128 up become negative intervals: 255 is -1.
    for (auto& interval : fx.intervals) interval = static_cast<std::int8_t>(in.byte());
    fx.chord_velocity = static_cast<float>(in.real());
    fx.root = in.byte();
    fx.mask = static_cast<std::uint16_t>(in.byte() | (in.byte() << 8));
    fx.minimum = static_cast<float>(in.real());
    fx.maximum = static_cast<float>(in.real());
    fx.curve = static_cast<float>(in.real());
    fx.random = static_cast<float>(in.real());
    fx.mode = in.byte();
    fx.octaves = in.byte() % 12;
    fx.step_length = in.real();
    fx.gate = in.real();
    return fx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    std::vector<LiveMidiEffect> records;
    const std::size_t count = in.byte() % 6;
    for (std::size_t i = 0; i < count; ++i) records.push_back(record_of(in));
    LivePlayer player = new_live_midi_player(records, 240.0);
    CountingRack rack;
    const LiveMidiTarget target{&rack, 0, 0};
    std::vector<LiveMidiMessage> messages;
    for (int block = 0; block < 200 && !in.done(); ++block) {
        messages.clear();
        const std::size_t n = in.byte() % 80;
        // All three bytes are unrestricted, so a block can hold invalid statuses and data bytes
        // above 127.
        for (std::size_t i = 0; i < n; ++i) messages.push_back({in.byte(), in.byte(), in.byte()});
        const std::uint32_t frames = in.byte();
        const bool transport = (in.byte() & 1) != 0;
        const double position = in.real();
        const double ticks_per_frame = in.real();
        live_midi_block(player, messages, frames, transport, position, ticks_per_frame, target);
        // Checked after each block, so a broken limit shows at the block that caused it. The key
        // is tested only while a note sounds.
        check(player.arp.held_count <= 32);
        check(!player.sounding || player.key <= 127);
    }
    // Every key released, then a block that lets the arpeggio end.
    for (int first = 0; first < 128; first += 64) {
        // Two blocks of 64 note-offs on the first channel cover keys 0 to 127, whatever the input
        // left held. The stopped transport and plain tick rate replace the extreme values of the
        // blocks before.
        messages.clear();
        for (int k = first; k < first + 64; ++k) messages.push_back({0x80, static_cast<std::uint8_t>(k), 0});
        live_midi_block(player, messages, 64, false, 0.0, 1.0, target);
    }
    live_midi_block(player, {}, 64, false, 0.0, 1.0, target);
    check(player.arp.held_count == 0);
    check(!player.sounding);
    // Zero would be too strict: keys released here without having sounded may stand below it.
    for (const long s : rack.sounding) check(s <= 0);
    return 0;
}
