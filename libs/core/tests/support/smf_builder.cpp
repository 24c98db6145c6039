/*
 * Builds Standard MIDI File bytes from the inside out: the event makers pair an absolute tick with
 * message bytes, track turns those ticks into deltas and frames the result as a chunk, and
 * midi_file puts a header before the chunks. Values are not range-checked on the way.
 */
#include "smf_builder.hpp"

namespace ortle::core::testing::smf {

namespace {

// The channel must be 0 to 15, or it changes the kind: 0x90 | 0x20 gives 0xB0.
std::uint8_t status(std::uint8_t kind, std::uint8_t channel) { return static_cast<std::uint8_t>(kind | channel); }

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

const Bytes kEndOfTrack = {0xFF, 0x2F, 0x00};

void PrintTo(const Event& event, std::ostream* os) {
    *os << event.tick << ":";
    // Unary plus promotes the byte to int, so it prints as a number and not as a character.
    for (std::uint8_t b : event.bytes) *os << " " << +b;
}

Bytes vlq(std::uint64_t value) {
    Bytes groups;
    // Testing after the first pass gives zero its one group.
    do {
        groups.push_back(static_cast<std::uint8_t>(value & 0x7F));
        value >>= 7;
    } while (value != 0);
    Bytes out;
    // Groups were collected lowest first, so they go out backwards, all but the last with the
    // continuation bit: 200 gives 81 48.
    for (std::size_t i = groups.size(); i-- > 1;) out.push_back(static_cast<std::uint8_t>(groups[i] | 0x80));
    out.push_back(groups[0]);
    return out;
}

Bytes header(std::uint16_t tracks, std::uint16_t division, std::uint32_t length, std::uint16_t format) {
    Bytes out = text_bytes("MThd") + be32(length) +
                Bytes{static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                      static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                      static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)};
    // The 8 covers the id and length field: a length of 10 adds four bytes. From 64 up, the length
    // is declared without padding.
    if (length > 6 && length < 64) out.resize(8 + length, 0xEE);
    return out;
}

Bytes chunk(std::string_view id, const Bytes& data, std::optional<std::uint32_t> declared) {
    return text_bytes(id) + be32(declared.value_or(static_cast<std::uint32_t>(data.size()))) + data;
}

Bytes mtrk(const Bytes& data) { return chunk("MTrk", data); }

Bytes meta(std::uint8_t type, std::string_view text) {
    // Text must stay within 127 bytes, since a length byte with its high bit set announces another
    // length byte.
    return Bytes{0xFF, type, static_cast<std::uint8_t>(text.size())} + text_bytes(text);
}

Event on(std::uint64_t tick, std::uint8_t key, std::uint8_t velocity, std::uint8_t channel) {
    return {tick, {status(0x90, channel), key, velocity}};
}

Event off(std::uint64_t tick, std::uint8_t key, std::uint8_t channel) {
    return {tick, {status(0x80, channel), key, 0}};
}

Event program(std::uint64_t tick, std::uint8_t number, std::uint8_t channel) {
    return {tick, {status(0xC0, channel), number}};
}

Event cc(std::uint64_t tick, std::uint8_t controller, std::uint8_t value, std::uint8_t channel) {
    return {tick, {status(0xB0, channel), controller, value}};
}

Event name(std::uint64_t tick, std::string_view text) { return {tick, meta(0x03, text)}; }

Event tempo(std::uint64_t tick, std::uint32_t microseconds_per_quarter) {
    const std::uint32_t us = microseconds_per_quarter;
    // Three bytes, high first: 500000 is 07 A1 20.
    return {tick, {0xFF, 0x51, 3, static_cast<std::uint8_t>(us >> 16), static_cast<std::uint8_t>(us >> 8),
                   static_cast<std::uint8_t>(us)}};
}

Event meter(std::uint64_t tick, std::uint8_t numerator, std::uint8_t exponent) {
    // 6/8 is numerator 6 and exponent 3.
    return {tick, {0xFF, 0x58, 4, numerator, exponent, 24, 8}};
}

Bytes track(const std::vector<Event>& events) {
    Bytes data;
    std::uint64_t tick = 0;
    for (const Event& e : events) {
        // Ticks must not decrease, or the unsigned difference wraps to a huge delta. Ticks 0, 96,
        // 96 give deltas 0, 96, 0.
        append(data, vlq(e.tick - tick));
        append(data, e.bytes);
        tick = e.tick;
    }
    append(data, Bytes{0x00});
    append(data, kEndOfTrack);
    return mtrk(data);
}

Bytes midi_file(std::uint16_t division, const std::vector<std::vector<Event>>& tracks) {
    Bytes out = header(static_cast<std::uint16_t>(tracks.size()), division);
    for (const auto& events : tracks) append(out, track(events));
    return out;
}

}  // namespace ortle::core::testing::smf
