// The MIDI input callback on random messages: the input is cut into messages (a length byte,
// then that many bytes), each goes through the callback, and only a channel message — carrying
// its own first three bytes — may come out of the live ring.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ortle/audio/midi/midi_in.hpp"

using namespace ortle::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto ring = *SpscRing<LiveMidiMessage>::make(4);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = data[at] % 8;
        ++at;
        const std::size_t take = length < size - at ? length : size - at;
        const std::span<const std::uint8_t> message(data + at, take);
        at += take;
        midi_input_callback(ring.producer, message);
        const auto got = ring.consumer.pop();
        const bool channel = take >= 2 && message[0] >= 0x80 && message[0] < 0xF0;
        if (!channel) {
            if (got) std::abort();
            continue;
        }
        const LiveMidiMessage expected{message[0], message[1], take >= 3 ? message[2] : std::uint8_t{0}};
        if (!got || !(*got == expected)) std::abort();
    }
    return 0;
}
