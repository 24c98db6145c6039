// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "ortle/audio/player/rack_ops.hpp"

#include <algorithm>
#include <cmath>

#include "ortle/audio/timeline/timeline.hpp"

namespace ortle::audio {

namespace {

std::uint8_t level_byte(double value) {
    const double rounded = std::round(value);
    // NaN fails the comparison and gives 0, so it never reaches the integer cast, where it would
    // be undefined.
    if (!(rounded > 0)) return 0;
    return static_cast<std::uint8_t>(std::min(rounded, 127.0));
}

// An offset that is not a number counts as none.
std::uint8_t with_offset(std::uint8_t value, float offset_db) {
    if (offset_db == 0.0f || std::isnan(offset_db)) return value;
    // Dividing by 40 instead of 20 suits a volume controller whose gain follows the square of its
    // value: 100 at -6 dB becomes 71.
    return level_byte(double(value) * std::pow(10.0, double(offset_db) / 40.0));
}

}  // namespace

void send_timeline_setting(RackOps& rack, std::uint16_t track, std::uint8_t channel, std::uint8_t kind,
                           std::uint8_t data1, std::uint8_t data2, std::uint8_t data3) {
    auto setup = [&](std::uint8_t controller, std::uint8_t value) {
        rack.rack_setup_midi(track, channel, kControlStatus, controller, std::min<std::uint8_t>(value, 127));
    };
    switch (kind) {
        case kEventProgram:
            // A bank select, like the program, is General MIDI set-up: other sources keep theirs.
            if ((data2 & 1) != 0) rack.rack_channel_midi(track, channel, kControlStatus, 0, data3 & 127, true);
            // The bank must go out first, since a MIDI bank select takes effect with the program
            // change that follows it.
            rack.rack_setup_midi(track, channel, kProgramStatus, data1 & 127, 0);
            break;
        case kEventPan: setup(10, data1); break;
        case kEventReverb: setup(91, data1); break;
        case kEventChorus: setup(93, data1); break;
        case kEventModulation: rack.rack_midi(track, channel, kControlStatus, 1, std::min<std::uint8_t>(data1, 127)); break;
        case kEventPitchBend: {
            const auto cents = static_cast<std::int16_t>(static_cast<std::uint16_t>(data2 | (data3 << 8)));
            // The bend is a signed 16-bit number of cents, low byte first, and 2400 cents fill one
            // half of the 14-bit range around 8192. So 100 cents give 8533, sent as low 85 and
            // high 66. The clamp matters at +2400, which would give 16384.
            const double bend = std::clamp(std::round(double(cents) / 2400.0 * 8192.0 + 8192.0), 0.0, 16383.0);
            const auto value = static_cast<std::uint16_t>(bend);
            rack.rack_channel_midi(track, channel, kPitchBendStatus, value & 127, static_cast<std::uint8_t>(value >> 7),
                                   false);
            break;
        }
        case kEventController:
            rack.rack_midi(track, channel, kControlStatus, std::min<std::uint8_t>(data1, 127),
                           std::min<std::uint8_t>(data2, 127));
            break;
        default: break;
    }
}

// Scales a level so that the track's base level comes out as 100: level 60 on base 80 gives 75,
// and 127 on base 50 stops at 127. A base of 0 cannot be divided by, so the level is then used as
// it is. The offset comes last.
std::uint8_t channel_volume(double level, std::uint8_t base_level, float offset_db) {
    const std::uint8_t scaled =
        base_level != 0 ? level_byte(level_byte(level) * 100.0 / double(base_level)) : level_byte(level);
    return with_offset(scaled, offset_db);
}

std::uint8_t default_channel_volume(float offset_db) { return with_offset(100, offset_db); }

}  // namespace ortle::audio
