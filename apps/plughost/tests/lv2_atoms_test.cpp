/*
 * Checks the LV2 atom bytes exchanged with a plug-in in both directions. Written messages and
 * sequences are read back at fixed byte offsets, which pins their layout. For the reading side,
 * set_body builds patch:Set objects, sequence_of wraps them with the real Lv2SequenceWriter, and
 * read_all collects what read_patch_sets reports. The damaged inputs are made by overwriting
 * single length or type fields in an otherwise good buffer, so each failure has one cause.
 */
#include "lv2host/lv2_atoms.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace ortle::plughost {
namespace {

// Gives the fields distinct ids, 100 to 113, so that a writer or reader using the wrong one fails
// a comparison instead of matching by chance.
Lv2Urids test_urids() {
    Lv2Urids u;
    std::uint32_t next = 100;
    for (std::uint32_t* field : {&u.sequence, &u.chunk, &u.midi_event, &u.frame, &u.object, &u.patch_set,
                                 &u.patch_property, &u.patch_value, &u.urid, &u.atom_float, &u.atom_int, &u.atom_bool,
                                 &u.atom_double, &u.atom_long}) {
        *field = next++;
    }
    return u;
}

// Copies the bytes because a uint8_t pointer need not be aligned for a 32-bit read. The value is
// in the machine's own byte order, as LV2 atoms are.
std::uint32_t u32(const std::uint8_t* at) {
    std::uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

TEST(Lv2Atoms, EncodingsFollowTheRange) {
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Int"), Lv2ValueEncoding::int32);
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Bool"), Lv2ValueEncoding::boolean);
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Long"), Lv2ValueEncoding::int64);
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Double"), Lv2ValueEncoding::float64);
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Float"), Lv2ValueEncoding::float32);
    // The whole URI has to match: neither a longer name nor the same ending under another address
    // selects an integer encoding, and everything unknown falls back to float32.
    EXPECT_EQ(lv2_value_encoding("http://lv2plug.in/ns/ext/atom#Intx"), Lv2ValueEncoding::float32);
    EXPECT_EQ(lv2_value_encoding("http://example.org/atom#Int"), Lv2ValueEncoding::float32);
    EXPECT_EQ(lv2_value_encoding(""), Lv2ValueEncoding::float32);
}

// Integer encodings round halves away from zero (2.5 gives 3, -2.5 gives -3), clamp to the
// target's range, and turn NaN into 0. These cases need handling before the conversion, because
// casting an out-of-range or NaN float to an integer is undefined in C++. A boolean is true only
// above 0.5.
TEST(Lv2Atoms, PatchSetBodies) {
    const Lv2Urids u = test_urids();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Lv2ValueEncoding encoding;
        float plain;
        std::uint32_t size;
        std::uint32_t type;
        std::int64_t whole;  // for the integer encodings
    } cases[] = {
        {Lv2ValueEncoding::int32, 2.5f, 4, u.atom_int, 3},
        {Lv2ValueEncoding::int32, -2.5f, 4, u.atom_int, -3},
        {Lv2ValueEncoding::int32, 1e20f, 4, u.atom_int, std::numeric_limits<std::int32_t>::max()},
        {Lv2ValueEncoding::int32, -1e20f, 4, u.atom_int, std::numeric_limits<std::int32_t>::min()},
        {Lv2ValueEncoding::int32, nan, 4, u.atom_int, 0},
        {Lv2ValueEncoding::boolean, 0.5f, 4, u.atom_bool, 0},
        {Lv2ValueEncoding::boolean, 0.51f, 4, u.atom_bool, 1},
        {Lv2ValueEncoding::int64, -2.5f, 8, u.atom_long, -3},
        {Lv2ValueEncoding::int64, 1e30f, 8, u.atom_long, std::numeric_limits<std::int64_t>::max()},
        {Lv2ValueEncoding::int64, nan, 8, u.atom_long, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t body[lv2_patch_set_bytes];
        // The non-zero fill makes a byte that the writer forgot to set visible, above all the
        // padding that must be zero.
        std::memset(body, 0xAB, sizeof body);
        write_patch_set(body, u, 77, c.encoding, c.plain);
        // The object header takes bytes 0 to 7. The property entry starts at 8, with its size at
        // 16, type at 20 and value at 24. Padding brings the value entry to 32, with its size at
        // 40, type at 44 and value at 48.
        EXPECT_EQ(u32(body), 0u);
        EXPECT_EQ(u32(body + 4), u.patch_set);
        EXPECT_EQ(u32(body + 8), u.patch_property);
        EXPECT_EQ(u32(body + 16), 4u);
        EXPECT_EQ(u32(body + 20), u.urid);
        EXPECT_EQ(u32(body + 24), 77u);
        EXPECT_EQ(u32(body + 32), u.patch_value);
        EXPECT_EQ(u32(body + 40), c.size);
        EXPECT_EQ(u32(body + 44), c.type);
        // Both integer widths are widened to 64 bits so that one expected column serves them all.
        std::int64_t whole = 0;
        if (c.size == 4) {
            std::int32_t v = 0;
            std::memcpy(&v, body + 48, 4);
            whole = v;
            // A 4-byte value is padded to the next multiple of 8, so bytes 52 to 55 must have been
            // cleared.
            EXPECT_EQ(u32(body + 52), 0u);
        } else {
            std::memcpy(&whole, body + 48, 8);
        }
        EXPECT_EQ(whole, c.whole) << c.plain;
    }
    std::uint8_t body[lv2_patch_set_bytes];
    write_patch_set(body, u, 5, Lv2ValueEncoding::float64, 0.1f);
    double d = 0;
    std::memcpy(&d, body + 48, 8);
    // The expected value is the float 0.1f widened, which differs from the double 0.1.
    EXPECT_EQ(d, static_cast<double>(0.1f));
    EXPECT_EQ(u32(body + 44), u.atom_double);
}

TEST(Lv2Atoms, SequenceEventsFitOrAreRefused) {
    const Lv2Urids u = test_urids();
    // The sequence header takes 16 bytes. Each event has a 16-byte header and a body padded to 8,
    // so 3 bytes of MIDI cost 24. The fill of 0xEE lets the padding check below tell zeroed bytes
    // from untouched ones.
    std::vector<std::uint8_t> buffer(16 + 24 + 24, 0xEE);  // room for two 3-byte events
    Lv2SequenceWriter writer(buffer, u);
    const std::uint8_t note[3] = {0x90, 60, 100};
    EXPECT_TRUE(writer.append(5, u.midi_event, note));
    EXPECT_TRUE(writer.append(7, u.midi_event, std::span(note, 2)));
    // The two events fill all 64 bytes, the shorter one also costing 24, so a third must be
    // refused without disturbing them.
    EXPECT_FALSE(writer.append(9, u.midi_event, note));
    writer.finish();
    // The size leaves out the atom's own 8-byte header but counts the 8 bytes of unit and padding
    // ahead of the events: 64 - 8 = 56.
    EXPECT_EQ(u32(buffer.data()), 8u + 48u);
    EXPECT_EQ(u32(buffer.data() + 4), u.sequence);
    EXPECT_EQ(u32(buffer.data() + 8), u.frame);
    EXPECT_EQ(u32(buffer.data() + 12), 0u);
    std::int64_t time = 0;
    // The second event starts at 16 + 24 = 40, with its time there, its size at 48 and its body at
    // 56, so byte 58 is the first one of padding.
    std::memcpy(&time, buffer.data() + 40, 8);
    EXPECT_EQ(time, 7);
    EXPECT_EQ(u32(buffer.data() + 48), 2u);
    EXPECT_EQ(buffer[58], 0);  // padding after a 2-byte body is zeroed
}

// A sequence of the given object bodies as the plug-in would write it.
std::vector<std::uint8_t> sequence_of(const Lv2Urids& u, const std::vector<std::vector<std::uint8_t>>& bodies) {
    // Starts zeroed and far larger than the bodies used here, since the result of append is not
    // checked.
    std::vector<std::uint8_t> buffer(4096);
    Lv2SequenceWriter writer(buffer, u);
    for (const auto& body : bodies) writer.append(0, u.object, body);
    writer.finish();
    return buffer;
}

// A patch:Set object body from (key, type, value bytes) properties.
std::vector<std::uint8_t> set_body(const Lv2Urids& u,
                                   std::vector<std::tuple<std::uint32_t, std::uint32_t, std::vector<std::uint8_t>>> props) {
    // The first four bytes stay 0 as the object's id; the next four say that it is a patch:Set.
    std::vector<std::uint8_t> body(8, 0);
    std::memcpy(body.data() + 4, &u.patch_set, 4);
    for (const auto& [key, type, value] : props) {
        // Key, context, value size and value type. The size is the unpadded length, so the reader
        // has to do its own rounding to find the next property.
        const std::uint32_t head[4] = {key, 0, static_cast<std::uint32_t>(value.size()), type};
        body.insert(body.end(), reinterpret_cast<const std::uint8_t*>(head), reinterpret_cast<const std::uint8_t*>(head) + 16);
        body.insert(body.end(), value.begin(), value.end());
        // Rounds up to a multiple of 8: one 4-byte value takes the body from 8 to 28 bytes, then
        // to 32.
        body.resize((body.size() + 7) & ~std::size_t{7}, 0);
    }
    return body;
}

// The raw bytes of a plain value, in the machine's byte order; T must be trivially copyable for
// memcpy to be valid.
template <class T>
std::vector<std::uint8_t> bytes(T value) {
    std::vector<std::uint8_t> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

std::vector<Lv2PatchValue> read_all(std::span<const std::uint8_t> buffer, const Lv2Urids& u) {
    std::vector<Lv2PatchValue> found;
    read_patch_sets(buffer, u, [&](const Lv2PatchValue& v) { found.push_back(v); });
    return found;
}

// Nine objects go in and six values come out. Properties 16, 17 and 18 are dropped without
// stopping the walk, since 20 still arrives after them. Property 12 is written after its value, so
// the reader cannot depend on their order. Its value, 2 to the 40th, would be lost in 32 bits yet
// is exact as a double.
TEST(Lv2Atoms, PatchSetFeedbackFromOutputSequences) {
    const Lv2Urids u = test_urids();
    const auto property = [&](std::uint32_t p) { return std::tuple(u.patch_property, u.urid, bytes(p)); };
    const auto buffer = sequence_of(
        u, {
               set_body(u, {property(11), {u.patch_value, u.atom_float, bytes(0.25f)}}),
               set_body(u, {{u.patch_value, u.atom_long, bytes(std::int64_t{1} << 40)}, property(12)}),
               set_body(u, {property(13), {u.patch_value, u.atom_int, bytes(std::int32_t{-4})}}),
               set_body(u, {property(14), {u.patch_value, u.atom_double, bytes(2.5)}}),
               set_body(u, {property(15), {u.patch_value, u.atom_bool, bytes(std::int32_t{1})}}),
               set_body(u, {property(16), {u.patch_value, u.atom_float, std::vector<std::uint8_t>(2)}}),  // too short
               set_body(u, {property(17)}),                                                              // no value
               set_body(u, {property(18), {u.patch_value, u.chunk, bytes(1.0f)}}),                      // other type
               set_body(u, {property(19), {u.patch_value, u.atom_float, bytes(1.0f)}, property(20)}),  // last wins
           });
    const auto found = read_all(buffer, u);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0].property, 11u);
    EXPECT_EQ(found[0].value, 0.25);
    EXPECT_EQ(found[1].property, 12u);
    EXPECT_EQ(found[1].value, 1099511627776.0);
    EXPECT_EQ(found[2].value, -4);
    EXPECT_EQ(found[3].value, 2.5);
    EXPECT_EQ(found[4].value, 1);
    EXPECT_EQ(found[5].property, 20u);
}

TEST(Lv2Atoms, OutputSequencesWithBadLengthsYieldWhatIsWhole) {
    const Lv2Urids u = test_urids();
    const auto good = set_body(u, {{u.patch_property, u.urid, bytes(std::uint32_t{3})},
                                   {u.patch_value, u.atom_float, bytes(1.5f)}});
    // Each good body is 8 + 24 + 24 = 56 bytes, which makes an event of 72 with its header.
    auto buffer = sequence_of(u, {good, good});
    EXPECT_EQ(read_all(buffer, u).size(), 2u);
    // An atom size claiming more than the buffer is cut at the buffer's end.
    auto claimed = buffer;
    const std::uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(claimed.data(), &huge, 4);
    EXPECT_EQ(read_all(claimed, u).size(), 2u);
    // The second event's body size running past the readable length stops the walk.
    auto cut = buffer;
    // Skips the sequence header, the first event's header and body, and the second event's time:
    // 16 + 16 + 56 + 8 = 96, where its size is stored. Adding a 16-byte header to this size in 32
    // bits would wrap to 0 and seem to fit, so the bound has to hold without that wrap.
    std::memcpy(cut.data() + 16 + 16 + good.size() + 8, &huge, 4);
    EXPECT_EQ(read_all(cut, u).size(), 1u);
    // A short buffer, another atom type, fewer than 32 readable bytes.
    EXPECT_TRUE(read_all(std::span(buffer.data(), 20), u).empty());
    auto chunk = buffer;
    std::memcpy(chunk.data() + 4, &u.chunk, 4);
    EXPECT_TRUE(read_all(chunk, u).empty());
    auto tiny = buffer;
    // With the 8-byte atom header this leaves 16 readable bytes: the sequence header and no room
    // for an event header.
    const std::uint32_t eight = 8;
    std::memcpy(tiny.data(), &eight, 4);
    EXPECT_TRUE(read_all(tiny, u).empty());
    // A property whose value size runs past the body ends that object's walk.
    auto broken = set_body(u, {{u.patch_property, u.urid, bytes(std::uint32_t{3})},
                               {u.patch_value, u.atom_float, bytes(1.5f)}});
    const std::uint32_t long_value = 4000;
    // Overwrites the size of the first property's value. 4000 bytes from there would still lie
    // inside the 4096-byte buffer, so the check must be against the object's own body. The intact
    // value entry behind it is not reached, and nothing is reported.
    std::memcpy(broken.data() + 8 + 8, &long_value, 4);
    EXPECT_TRUE(read_all(sequence_of(u, {broken}), u).empty());
}

}  // namespace
}  // namespace ortle::plughost
