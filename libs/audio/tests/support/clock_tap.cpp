/*
 * Gives a test the reading end of a MIDI clock's ring and passes what was read to an outside
 * decoder. make_clock has to come first, because it sets the consumer that take empties. The
 * messages taken are plain values, which a test can inspect directly or hand on to be written to a
 * temporary file and decoded into lines.
 */
#include "clock_tap.hpp"

#include <sstream>

#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "temp_folder.hpp"

namespace ortle::audio::testing {

Owned<MidiClock> ClockTap::make_clock(std::uint8_t fps, bool timecode, bool beats) {
    auto made = SpscRing<TimedMidiMessage>::make(kClockRingEntries);
    Owned<MidiClock> clock = make_owned<MidiClock>();
    clock->ring = std::move(made->producer);
    // A second call replaces this end, so the tap then reads only the newest clock.
    consumer = std::move(made->consumer);
    clock->fps = fps;
    clock->mtc_mode = timecode ? kTimecodeNeedsFullFrame : kTimecodeOff;
    clock->clock_beats = beats;
    return clock;
}

std::vector<TimedMidiMessage> ClockTap::take() {
    std::vector<TimedMidiMessage> out;
    while (auto message = consumer.pop()) out.push_back(*message);
    return out;
}

std::uint64_t nanos_of(ClockInstant instant) { return instant.seconds * 1'000'000'000ull + instant.nanos; }

bool write_clock_messages(const std::filesystem::path& path, const std::vector<TimedMidiMessage>& messages) {
    std::vector<std::uint8_t> bytes;
    for (const TimedMidiMessage& message : messages) {
        const std::uint64_t nanos = nanos_of(message.at);
        // The lowest byte goes first whatever the machine's own order: 258 ns becomes 2, 1 and six
        // zeros.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(nanos >> (8 * i)));
        bytes.push_back(static_cast<std::uint8_t>(message.length));
        // Only the bytes in use are written, so records vary in size: a 3-byte message takes 8 + 1
        // + 3 = 12.
        bytes.insert(bytes.end(), message.bytes.begin(), message.bytes.begin() + static_cast<long>(message.length));
    }
    return base::testing::write_file_bytes(path, bytes);
}

std::optional<std::vector<std::string>> decode_clock_messages(const std::vector<TimedMidiMessage>& messages) {
    base::testing::TempFolder dir("clock");
    const std::filesystem::path file = dir.path / "clock.bin";
    if (!write_clock_messages(file, messages)) return std::nullopt;
    const std::optional<std::string> output = player_check_output("clock_decode.py", {file});
    if (!output) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(*output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace ortle::audio::testing
