// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#include "lv2host/lv2_atoms.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace ortle::plughost {

namespace {

// Encodes parameter values and events as LV2 atom bytes for a plug-in's buffers and decodes the
// patch:Set objects it sends back. On the way in, a range IRI picks an encoding, write_patch_set
// builds the object body, and Lv2SequenceWriter can wrap such a body as an event; finish() must
// come after the last append, because only then is the total size known. On the way out,
// read_patch_set turns one object body into a property and a number. Fields go through memcpy in
// the machine's own byte order, so buffer alignment doesn't matter.
constexpr std::string_view atom_prefix = "http://lv2plug.in/ns/ext/atom#";

void put_u32(std::uint8_t* at, std::uint32_t value) noexcept { std::memcpy(at, &value, 4); }

template <class Int>
Int rounded_saturated(float plain) noexcept {
    // NaN has to go first: it fails both range comparisons below, and casting it to an integer is
    // undefined.
    if (std::isnan(plain)) return 0;
    const double rounded = std::round(static_cast<double>(plain));  // halves away from zero
    // The 64-bit maximum isn't representable as a double and becomes 2^63, so >= is needed: a
    // value of exactly 2^63 would pass a > test and overflow the cast. For int32, 3e9 gives
    // 2147483647.
    if (rounded >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    return static_cast<Int>(rounded);
}

}  // namespace

Lv2ValueEncoding lv2_value_encoding(std::string_view range) {
    // A range equal to the bare prefix has no local name and falls back to float32, as unknown
    // names do below.
    if (range.size() <= atom_prefix.size() || range.substr(0, atom_prefix.size()) != atom_prefix) {
        return Lv2ValueEncoding::float32;
    }
    const std::string_view local = range.substr(atom_prefix.size());
    if (local == "Int") return Lv2ValueEncoding::int32;
    if (local == "Bool") return Lv2ValueEncoding::boolean;
    if (local == "Long") return Lv2ValueEncoding::int64;
    if (local == "Double") return Lv2ValueEncoding::float64;
    return Lv2ValueEncoding::float32;
}

void write_patch_set(std::span<std::uint8_t, lv2_patch_set_bytes> body, const Lv2Urids& urids, std::uint32_t property,
                     Lv2ValueEncoding encoding, float plain) noexcept {
    // Zeroing supplies what is never written below: the object id, both property contexts (offsets
    // 12 and 36), the padding after the URID, and bytes 52 to 55 when the value takes only 4
    // bytes.
    std::memset(body.data(), 0, body.size());
    std::uint8_t* b = body.data();
    put_u32(b + 4, urids.patch_set);
    put_u32(b + 8, urids.patch_property);
    put_u32(b + 16, 4);
    put_u32(b + 20, urids.urid);
    put_u32(b + 24, property);
    put_u32(b + 32, urids.patch_value);
    switch (encoding) {
    case Lv2ValueEncoding::int32: {
        put_u32(b + 40, 4);
        put_u32(b + 44, urids.atom_int);
        const std::int32_t value = rounded_saturated<std::int32_t>(plain);
        std::memcpy(b + 48, &value, 4);
        break;
    }
    case Lv2ValueEncoding::boolean: {
        put_u32(b + 40, 4);
        put_u32(b + 44, urids.atom_bool);
        // Exactly 0.5 gives 0, and so does NaN, since the comparison is false. A Bool atom's body
        // is a 32-bit integer.
        const std::int32_t value = plain > 0.5f ? 1 : 0;
        std::memcpy(b + 48, &value, 4);
        break;
    }
    case Lv2ValueEncoding::int64: {
        put_u32(b + 40, 8);
        put_u32(b + 44, urids.atom_long);
        const std::int64_t value = rounded_saturated<std::int64_t>(plain);
        std::memcpy(b + 48, &value, 8);
        break;
    }
    case Lv2ValueEncoding::float64: {
        put_u32(b + 40, 8);
        put_u32(b + 44, urids.atom_double);
        const double value = plain;
        std::memcpy(b + 48, &value, 8);
        break;
    }
    case Lv2ValueEncoding::float32:
        put_u32(b + 40, 4);
        put_u32(b + 44, urids.atom_float);
        std::memcpy(b + 48, &plain, 4);
        break;
    }
}

Lv2SequenceWriter::Lv2SequenceWriter(std::span<std::uint8_t> buffer, const Lv2Urids& urids) noexcept
    : buffer_(buffer), sequence_type_(urids.sequence) {
    if (buffer_.size() < 16) return;
    put_u32(buffer_.data() + 8, urids.frame);
    put_u32(buffer_.data() + 12, 0);
}

bool Lv2SequenceWriter::append(std::int64_t time, std::uint32_t type, std::span<const std::uint8_t> body) noexcept {
    // Rounds up to a multiple of 8: 0 stays 0, 3 becomes 8, 9 becomes 16.
    const std::size_t padded = (body.size() + 7) & ~std::size_t{7};
    // The first test keeps the unsigned subtraction from wrapping when the buffer is shorter than
    // the header. A 3-byte body needs 16 + 8 = 24 bytes, so as first event it fits a 40-byte
    // buffer but not a 39-byte one.
    if (buffer_.size() < end_ || 16 + padded > buffer_.size() - end_) return false;
    std::uint8_t* at = buffer_.data() + end_;
    std::memcpy(at, &time, 8);
    // The stored size excludes the padding; a reader rounds it up itself to find the next event.
    put_u32(at + 8, static_cast<std::uint32_t>(body.size()));
    put_u32(at + 12, type);
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!body.empty()) std::memcpy(at + 16, body.data(), body.size());
    std::memset(at + 16 + body.size(), 0, padded - body.size());
    end_ += 16 + padded;
    return true;
}

void Lv2SequenceWriter::finish() noexcept {
    if (buffer_.size() < 16) return;
    // The size leaves out its own 8-byte size and type but counts unit and pad: 8 for an empty
    // sequence, 32 after one 3-byte event (end_ is 40).
    put_u32(buffer_.data(), static_cast<std::uint32_t>(end_ - 8));
    put_u32(buffer_.data() + 4, sequence_type_);
}

void write_output_chunk(std::span<std::uint8_t> buffer, const Lv2Urids& urids) noexcept {
    if (buffer.size() < 8) return;
    put_u32(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 8));
    put_u32(buffer.data() + 4, urids.chunk);
}

namespace lv2_atom_detail {

// Does no bounds check; the caller must make sure that offset + 4 lies within the bytes.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

std::optional<Lv2PatchValue> read_patch_set(std::span<const std::uint8_t> body, const Lv2Urids& urids) noexcept {
    if (body.size() < 24 || u32_at(body, 4) != urids.patch_set) return std::nullopt;
    bool has_property = false;
    bool has_number = false;
    std::uint32_t property = 0;
    double number = 0;
    std::size_t at = 8;
    // Here at never exceeds the body size, so the subtraction can't wrap. Each property needs a
    // 16-byte header: key, context, value size, value type.
    while (body.size() - at >= 16) {
        const std::uint32_t key = u32_at(body, at);
        const std::size_t size = u32_at(body, at + 8);
        const std::uint32_t type = u32_at(body, at + 12);
        const std::size_t value = at + 16;
        if (size > body.size() - value) break;
        const auto bytes = body.subspan(value, size);
        if (key == urids.patch_property && type == urids.urid) {
            // If a key repeats, its last occurrence decides, even when that one is too short and
            // clears the flag.
            has_property = size >= 4;
            if (has_property) property = u32_at(bytes, 0);
        } else if (key == urids.patch_value) {
            has_number = true;
            if (type == urids.atom_float && size >= 4) {
                float f = 0;
                std::memcpy(&f, bytes.data(), 4);
                number = f;
            } else if (type == urids.atom_double && size >= 8) {
                double d = 0;
                std::memcpy(&d, bytes.data(), 8);
                number = d;
            } else if ((type == urids.atom_int || type == urids.atom_bool) && size >= 4) {
                std::int32_t i = 0;
                std::memcpy(&i, bytes.data(), 4);
                number = i;
            } else if (type == urids.atom_long && size >= 8) {
                std::int64_t l = 0;
                std::memcpy(&l, bytes.data(), 8);
                // Integers beyond 2^53 in magnitude may lose their low digits here.
                number = static_cast<double>(l);
            } else {
                has_number = false;
            }
        }
        const std::size_t next = value + ((size + 7) & ~std::size_t{7});
        // A last value without its padding still counts, as it was read above: in a 52-byte body
        // with a float at 48, next is 56 and the loop just ends.
        if (next > body.size()) break;
        at = next;
    }
    if (!has_property || !has_number) return std::nullopt;
    return Lv2PatchValue{property, number};
}

}  // namespace lv2_atom_detail

}  // namespace ortle::plughost
