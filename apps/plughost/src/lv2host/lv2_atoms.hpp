// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The atom bytes the host writes into and reads from an LV2 plug-in's atom port buffers, all
// little-endian, laid out in place (nothing here allocates):
//   sequence   size u32 (bytes after the first 8), type u32 (atom:Sequence), unit u32
//              (time:frame), pad u32, then events
//   event      time i64 (frames), body size u32, body type u32, body, zero-padded to 8 bytes
//   patch:Set  the 56-byte object body that sets one writable parameter: id 0, type patch:Set,
//              then the properties patch:property (an atom:URID) and patch:value

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ortle::plughost {

// The URIDs the host maps for every instance, in the order they are mapped.
struct Lv2Urids {
    std::uint32_t sequence = 0;
    std::uint32_t chunk = 0;
    std::uint32_t midi_event = 0;
    std::uint32_t frame = 0;
    std::uint32_t object = 0;
    std::uint32_t patch_set = 0;
    std::uint32_t patch_property = 0;
    std::uint32_t patch_value = 0;
    std::uint32_t urid = 0;
    std::uint32_t atom_float = 0;
    std::uint32_t atom_int = 0;
    std::uint32_t atom_bool = 0;
    std::uint32_t atom_double = 0;
    std::uint32_t atom_long = 0;
};

// How a writable parameter's value travels, by its rdfs:range.
enum class Lv2ValueEncoding { float32, int32, boolean, int64, float64 };
Lv2ValueEncoding lv2_value_encoding(std::string_view range);

inline constexpr std::size_t lv2_patch_set_bytes = 56;

// Writes the patch:Set body for parameter `property` at value `plain` (Int and Long round halves
// away from zero and saturate, NaN gives 0; Bool is 1 above 0.5).
void write_patch_set(std::span<std::uint8_t, lv2_patch_set_bytes> body, const Lv2Urids& urids, std::uint32_t property,
                     Lv2ValueEncoding encoding, float plain) noexcept;

// Writes a sequence into an atom buffer event by event; an event that would end past the
// buffer is refused and nothing of it is written.
class Lv2SequenceWriter {
public:
    // Starts an empty sequence (the header's unit and pad now, its size and type at finish()).
    Lv2SequenceWriter(std::span<std::uint8_t> buffer, const Lv2Urids& urids) noexcept;
    bool append(std::int64_t time, std::uint32_t type, std::span<const std::uint8_t> body) noexcept;
    void finish() noexcept;

private:
    std::span<std::uint8_t> buffer_;
    std::uint32_t sequence_type_;
    std::size_t end_ = 16;
};

// Marks an output buffer as a chunk of its capacity − 8 bytes for the plug-in to fill.
void write_output_chunk(std::span<std::uint8_t> buffer, const Lv2Urids& urids) noexcept;

// One patch:Set found in an output sequence: the property URID and the value as a number.
struct Lv2PatchValue {
    std::uint32_t property = 0;
    double value = 0;
};

// Calls `found` for each complete patch:Set in a sequence the plug-in wrote into `buffer`; every
// length in those bytes is checked against the buffer.
template <class Found>
void read_patch_sets(std::span<const std::uint8_t> buffer, const Lv2Urids& urids, Found&& found);

// The pieces of read_patch_sets, for its template body.
namespace lv2_atom_detail {
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t offset) noexcept;
std::optional<Lv2PatchValue> read_patch_set(std::span<const std::uint8_t> body, const Lv2Urids& urids) noexcept;
}  // namespace lv2_atom_detail

template <class Found>
void read_patch_sets(std::span<const std::uint8_t> buffer, const Lv2Urids& urids, Found&& found) {
    using lv2_atom_detail::u32_at;
    if (buffer.size() < 8 || u32_at(buffer, 4) != urids.sequence) return;
    const std::size_t readable = std::min<std::size_t>(buffer.size(), std::size_t{u32_at(buffer, 0)} + 8);
    std::size_t at = 16;
    while (at + 16 <= readable) {
        const std::size_t size = u32_at(buffer, at + 8);
        const std::uint32_t type = u32_at(buffer, at + 12);
        const std::size_t body = at + 16;
        if (size > readable - body) break;
        if (type == urids.object) {
            if (const auto set = lv2_atom_detail::read_patch_set(buffer.subspan(body, size), urids)) found(*set);
        }
        at = body + ((size + 7) & ~std::size_t{7});
    }
}

}  // namespace ortle::plughost
