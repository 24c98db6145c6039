// Any bytes give a parsed file or a sentence; a parsed file keeps the promises of its types.
#include <cstdint>
#include <span>
#include <variant>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/midi/smf.hpp"

#include "fuzz_check.hpp"

using ortle::fuzz::check;

namespace {

// Kinds that carry no channel, such as a tempo, give 0, which passes the caller's below-16 test,
// so it can run on every event.
std::uint8_t channel_of(const ortle::core::SmfEvent::Kind& kind) {
    using E = ortle::core::SmfEvent;
    if (const auto* k = std::get_if<E::NoteOn>(&kind)) return k->channel;
    if (const auto* k = std::get_if<E::NoteOff>(&kind)) return k->channel;
    if (const auto* k = std::get_if<E::ProgramChange>(&kind)) return k->channel;
    if (const auto* k = std::get_if<E::ControlChange>(&kind)) return k->channel;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using E = ortle::core::SmfEvent;
    const std::span<const std::uint8_t> bytes(data, size);

    std::size_t pos = 0;
    const auto vlq = ortle::core::read_vlq(bytes, pos);
    // Seven bits a byte over at most four bytes gives 28 bits: 0x81 0x00 reads as 128 and leaves
    // pos at 2. A refused read must leave pos at 0.
    check(vlq ? (pos >= 1 && pos <= 4 && *vlq < (1u << 28)) : pos == 0);

    const auto file = ortle::core::parse_smf(bytes);
    if (!file) {
        check(!file.error().empty());
        return 0;
    }
    check(file->division >= 1 && file->division <= 32767);
    // The size test comes first so that bytes 10 and 11 exist. They hold the header's track count,
    // high byte first; fewer parsed tracks pass, more do not.
    check(size >= 14 && file->tracks.size() <= ((std::size_t{data[10]} << 8) | data[11]));
    std::size_t events = 0;
    for (const auto& track : file->tracks) {
        std::uint64_t last = 0;
        for (const auto& event : track) {
            // Ticks restart at 0 for each track, and equal ticks pass, as in a chord.
            check(event.tick >= last);
            last = event.tick;
            check(channel_of(event.kind) < 16);
            if (const auto* meter = std::get_if<E::TimeSignature>(&event.kind)) {
                const unsigned d = meter->denominator;
                // A power of two shares no bit with the number below it: 8 & 7 is 0, 6 & 5 is 4.
                // Zero would pass that too, hence d >= 1.
                check(d >= 1 && d <= 128 && (d & (d - 1)) == 0);
            } else if (const auto* tempo = std::get_if<E::Tempo>(&event.kind)) {
                check(tempo->microseconds_per_quarter < (1u << 24));
            } else if (const auto* name = std::get_if<E::TrackName>(&event.kind)) {
                check(ortle::base::is_valid_utf8(name->text));
                check(ortle::base::trim_white_space(name->text).size() == name->text.size());
            } else if (const auto* on = std::get_if<E::NoteOn>(&event.kind)) {
                // In MIDI a note-on with velocity 0 means note-off, so it must not come back as a
                // NoteOn.
                check(on->velocity != 0);
            }
        }
        events += track.size();
    }
    // Every kept event takes at least two bytes of the file (a delta and a data byte).
    check(events * 2 <= size);
    return 0;
}
