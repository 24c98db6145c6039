// The patch record: its INIT values and the effects defaults.

#include <gtest/gtest.h>

#include <cstring>

#include "qze.h"

namespace {

// Copies the bytes out instead of casting the pointer, so an odd offset or a field of another type
// raises no alignment or aliasing problem. The result is in host byte order, so the expected
// values hold on a little-endian host.
template <typename T>
T read_le(const qze_patch_t &p, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char *>(&p) + offset, sizeof v);
    return v;
}

TEST(PatchRecord, InitSetsTheDocumentedFieldsAtTheirByteOffsets) {
    qze_patch_t p;
    // A two-byte field that init skipped would keep the fill and read as -23131 (0xA5A5) instead
    // of passing as a zero.
    std::memset(&p, 0xA5, sizeof p);
    qze_patch_init(&p);
    struct Field {
        size_t offset;
        int size;
        int value;
    };
    // Offsets in the record image; two-byte fields are signed little-endian.
    const Field fields[] = {
        {24, 1, 0},       {25, 1, 16},      {26, 1, 2},       {27, 1, 64},       {28, 2, 0},
        {30, 2, 8192},    {48, 1, 6},       {49, 1, 1},       {54, 2, 14043},    {58, 2, 26000},
        {62, 1, 6},       {63, 1, 0},       {68, 2, 14043},   {72, 2, 26000},    {90, 2, 0},
        {96, 1, 1},       {98, 2, 30000},   {106, 1, 0},      {108, 2, 0},       {116, 2, 0},
        {118, 2, 32767},  {120, 2, 32767},  {122 + 2, 2, 2000}, {122 + 4, 2, 16000}, {122 + 6, 2, 32767},
        {122 + 8, 2, 12000}, {122 + 12, 2, 32767}, {122 + 14, 2, -1}, {176 + 14, 2, -1}, {194, 1, 0},
        {194 + 2, 2, 16000}, {194 + 6, 1, 8}, {194 + 8, 1, 15}, {194 + 28, 1, 127}, {326 + 43, 1, 127},
        {370, 4, 0},      {434 + 2, 2, 32767}, {434 + 26, 2, 9830}, {434 + 38, 2, 22938}, {434 + 46, 2, 0},
        {482, 4, 0},
    };
    for (const Field &f : fields) {
        int got = 0;
        if (f.size == 1) got = read_le<uint8_t>(p, f.offset);
        if (f.size == 2) got = read_le<int16_t>(p, f.offset);
        if (f.size == 4) got = static_cast<int>(read_le<uint32_t>(p, f.offset));
        // Offsets 222 and 369 are the first step level of the first LFO and the last of the
        // fourth. They are signed, so this read replaces the unsigned one above: a stored 0xFF
        // would show as -1, not 255.
        if (f.offset == 194 + 28 || f.offset == 326 + 43) got = read_le<int8_t>(p, f.offset);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_STREQ(p.name, "INIT");
    // The string compare stops at the zero in byte 4, so the rest of the 24-byte name is checked
    // here for leftover fill.
    for (int i = 5; i < 24; ++i) EXPECT_EQ(p.name[i], 0) << "name byte " << i;
}

TEST(PatchRecord, InitTwiceGivesTheSameBytes) {
    qze_patch_t a;
    qze_patch_t b;
    // The two fills are complements, so any byte that init leaves alone differs between the
    // records, reserved bytes included.
    std::memset(&a, 0x11, sizeof a);
    std::memset(&b, 0xEE, sizeof b);
    qze_patch_init(&a);
    qze_patch_init(&b);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(PatchRecord, FxDefaultsClearEveryOtherValue) {
    qze_fx_t fx;
    std::memset(&fx, 0x7F, sizeof fx);
    qze_fx_defaults(&fx);
    const int16_t expected[] = {0, 32767, 16384, 16384, 0, 16384, 16384, 0};
    // Reads the eight 16-bit words ahead of ens_mode as an array. A word left untouched would hold
    // 0x7F7F, or 32639, which is none of the expected values.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reinterpret_cast<const int16_t *>(&fx)[i], expected[i]) << i;
    EXPECT_EQ(fx.ens_mode, 0);
    EXPECT_EQ(fx.fx_sync, 0);
    EXPECT_EQ(fx.ens_mix, 16384);
    EXPECT_EQ(fx.bbd_mix, 0);
    EXPECT_EQ(fx.bbd_time, 9830);
    EXPECT_EQ(fx.bbd_feedback, 13107);
    EXPECT_EQ(fx.bbd_mod, 6553);
    EXPECT_EQ(fx.oil_mix, 0);
    EXPECT_EQ(fx.oil_time, 16384);
    EXPECT_EQ(fx.oil_warble, 4915);
    EXPECT_EQ(fx.oil_smear, 3277);
    EXPECT_EQ(fx.rev_type, 0);
    EXPECT_EQ(fx.rev_hold, 0);
    EXPECT_EQ(fx.rev_amount, 0);
}

}  // namespace
