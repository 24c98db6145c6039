// QZP1 preset records: the version-5 writer, the reader of versions 1 to 5 with its conversions,
// range checks and status order, against zlib's CRC-32 and Python's struct layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qze.h"
#include "qze_preset.h"
#include "qze_old_record.hpp"
#include "qze_support.hpp"

namespace {

using qze_test::Bytes;
using qze_test::image;
using qze_test::old_record;
using qze_test::put16;
using qze_test::seal;

// Writes into a buffer larger than needed and trims it to the returned size. A record is 508
// bytes: 8 of header, 496 of body and 4 of checksum.
Bytes write(const qze_patch_t &p) {
    Bytes out(2048, 0xEE);
    const size_t n = qze_preset_write(&p, out.data(), out.size());
    EXPECT_EQ(n, 508u);
    out.resize(n);
    return out;
}

// A patch with every field random but within the reader's ranges.
qze_patch_t random_patch(std::mt19937 &rng) {
    qze_patch_t p;
    auto *bytes = reinterpret_cast<uint8_t *>(&p);
    // Every byte is randomised first, so fields without a range check, flags and reserved bytes
    // also carry arbitrary values through the round trips. The lines below then pull only the
    // checked fields back into range.
    for (size_t i = 0; i < sizeof p; ++i) bytes[i] = static_cast<uint8_t>(rng());
    // Gives 0 to n - 1, so n is the first value the reader refuses: pick(3) for voice_mode yields
    // 0, 1 or 2, and the status table refuses 3.
    auto pick = [&](int n) { return static_cast<uint8_t>(rng() % static_cast<unsigned>(n)); };
    // The round-trip tests compare whole patch images, so the name has to end in a zero at its
    // last byte from the start.
    p.name[23] = 0;
    p.voice_mode = pick(3);
    for (auto &o : p.osc) o.table = pick(7);
    for (auto &f : p.filt) f.type = pick(8);
    for (auto &l : p.lfo) {
        l.wave = pick(8);
        l.sync_div = pick(13);
        l.loop_start = pick(16);
        l.loop_end = pick(16);
        for (auto &s : l.step_shape) s = pick(32);
    }
    for (auto &m : p.mod) {
        m.src = pick(25);
        m.dst = pick(25);
    }
    p.modosc.rm_osc = pick(4);
    p.modosc.pm_osc = pick(4);
    p.modosc.pos_osc = pick(4);
    p.modosc.ffm_filter = pick(3);
    p.fx.ens_mode = pick(5);
    p.fx.rev_type = pick(2);
    p.fx.rev_hold = pick(2);
    // Each half of the byte has its own limit of 13, so the largest value is 0xDD. A single pick
    // below 0xDE would not do, as 0x0E is under that and still has a half out of range.
    p.fx.fx_sync = static_cast<uint8_t>(pick(14) << 4 | pick(14));
    return p;
}

TEST(PresetWriter, InitRecordHeaderAndRoundTrip) {
    qze_patch_t init;
    qze_patch_init(&init);
    const Bytes rec = write(init);
    // The version and the body length follow the magic as little-endian 16-bit values: 05 00 is 5,
    // and F0 01 is 0x01F0, or 496.
    const Bytes head = {'Q', 'Z', 'P', '1', 0x05, 0x00, 0xF0, 0x01};
    EXPECT_EQ(Bytes(rec.begin(), rec.begin() + 8), head);
    // The body is byte for byte the patch as it lies in memory, so moving a field in the struct
    // changes the stored format too.
    EXPECT_EQ(Bytes(rec.begin() + 8, rec.begin() + 504), image(init));
    qze_patch_t back;
    std::memset(&back, 0x5A, sizeof back);
    ASSERT_EQ(qze_preset_read(&back, rec.data(), rec.size()), 0);
    EXPECT_EQ(image(back), image(init));
}

TEST(PresetWriter, ShortCapacityWritesNothing) {
    // One byte less than a record needs. The fill shows that the writer refuses before it stores
    // anything, not after a partial record.
    qze_patch_t init;
    qze_patch_init(&init);
    Bytes out(507, 0xEE);
    EXPECT_EQ(qze_preset_write(&init, out.data(), out.size()), 0u);
    EXPECT_EQ(out, Bytes(507, 0xEE));
    out.assign(508, 0xEE);
    EXPECT_EQ(qze_preset_write(&init, out.data(), out.size()), 508u);
    EXPECT_EQ(qze_preset_write(&init, out.data(), 0), 0u);
}

TEST(PresetWriter, StoresThePatchUnchecked) {
    qze_patch_t p;
    qze_patch_init(&p);
    p.voice_mode = 9;
    // The 24 characters copied leave out the literal's own terminator, so name[23] is 'W' and the
    // name has no zero at its end.
    std::memcpy(p.name, "AB\0CDEFGHIJKLMNOPQRSTUVW", 24);  // bytes after the first 0, and byte 23
    const Bytes rec = write(p);
    EXPECT_EQ(Bytes(rec.begin() + 8, rec.begin() + 504), image(p));
    qze_patch_t back;
    // The checksum matches what was written, so the refusal comes from the range check on
    // voice_mode alone. Validation belongs to the reader; a caller of the writer gets no warning.
    EXPECT_EQ(qze_preset_read(&back, rec.data(), rec.size()), -5);
}

TEST(PresetWriter, RecordSizeFollowsFromTheFieldWalk) {
    // The constant the writer uses equals the walk's measure of each layout, as a measuring walk
    // at run time (null output, capacity 0) also finds.
    const size_t expected[] = {278, 302, 454, 468, 496};
    qze_patch_t p{};
    // Each step in length is a part that grew: version 2 adds 6 bytes to each of 4 envelopes (24),
    // version 3 adds 38 to each of 4 LFOs (152), version 4 adds the 14-byte modosc, and version 5
    // swaps the 20-byte effects area for one of 48 (28). So 278 becomes 302, 454, 468 and 496.
    for (unsigned v = 1; v <= 5; ++v) {
        qze_cursor_t c{nullptr, nullptr, 0, 0, 0, v};
        qze_body_put(&c, &p);
        EXPECT_EQ(c.pos, expected[v - 1]) << "version " << v;
        // With no room at all the walk flags the overflow but keeps advancing pos, which is what
        // makes it usable for measuring.
        EXPECT_EQ(c.overflow, 1u);
        EXPECT_EQ(qze_preset::body_length(v), expected[v - 1]);
    }
    EXPECT_EQ(QZE_PRESET_SIZE, 508);
}

// The statuses have an order that callers can rely on: too short (-1), magic (-2), version or
// length (-3), checksum (-4), then field ranges (-5). Rows with two errors pin it down; a bad
// magic with a bad checksum gives -2, and a corrupted voice_mode gives -4.
TEST(PresetReader, StatusTable) {
    qze_patch_t init;
    qze_patch_init(&init);
    const Bytes good = write(init);
    struct Case {
        const char *what;
        Bytes bytes;
        int status;
    };
    // Starts from a good record each time. Resealing recomputes the checksum after the edit, so
    // the reader gets past that check to the one under test; passing false leaves the mismatch in
    // place.
    auto edited = [&](auto edit, bool reseal = true) {
        Bytes b = good;
        edit(b);
        if (reseal) seal(b);
        return b;
    };
    // Takes offsets within the body, so the 8 header bytes are added here: voice_mode at 24 is
    // byte 32 of the record.
    auto field = [&](size_t body_offset, uint8_t value) {
        return edited([=](Bytes &b) { b[8 + body_offset] = value; });
    };
    Bytes longer = good;
    longer.resize(600, 0x77);
    // Rows come in pairs around a limit where it matters, such as step_shape 31 and 32 or
    // destination 24 and 25. Version 261 is 0x0105, which a reader looking only at the low byte
    // would take for 5.
    const std::vector<Case> cases = {
        {"whole record", good, 0},
        {"92 bytes past the record", longer, 0},
        {"one byte short", Bytes(good.begin(), good.end() - 1), -1},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), -1},
        {"empty", Bytes{}, -1},
        {"foreign magic", edited([](Bytes &b) { b[0] = 'X'; }), -2},
        {"foreign magic and a bad checksum", edited([](Bytes &b) { b[0] = 'X'; b[504] ^= 1; }, false), -2},
        {"version 0", edited([](Bytes &b) { put16(b, 4, 0); }), -3},
        {"version 6", edited([](Bytes &b) { put16(b, 4, 6); }), -3},
        {"version 261", edited([](Bytes &b) { put16(b, 4, 261); }), -3},
        {"length 495", edited([](Bytes &b) { put16(b, 6, 495); }), -3},
        {"length 508", edited([](Bytes &b) { put16(b, 6, 508); }), -3},
        {"a version-5 body under a version-4 header", edited([](Bytes &b) { put16(b, 4, 4); }), -3},
        {"checksum", edited([](Bytes &b) { b[505] ^= 0x10; }, false), -4},
        {"corrupted and out of range", edited([](Bytes &b) { b[8 + 24] = 3; }, false), -4},
        {"voice_mode 3", field(24, 3), -5},
        {"voice_mode 9", field(24, 9), -5},
        {"max_voices 200", field(25, 200), 0},
        {"osc 2 table 7", field(48 + 28, 7), -5},
        {"filter 2 type 8", field(106, 8), -5},
        {"lfo 1 wave 8", field(194, 8), -5},
        {"lfo 2 sync_div 13", field(194 + 44 + 6, 13), -5},
        {"lfo 3 loop_start 16", field(194 + 88 + 7, 16), -5},
        {"lfo 4 loop_end 16", field(194 + 132 + 8, 16), -5},
        {"lfo 4 step_shape 15 is 32", field(194 + 132 + 12 + 15, 32), -5},
        {"lfo 1 step_shape 0 is 31", field(194 + 12, 31), 0},
        {"slot 16 source 25", field(370 + 60, 25), -5},
        {"slot 1 destination 25", field(371, 25), -5},
        {"slot 1 destination 24", field(371, 24), 0},
        {"modosc rm_osc 4", field(483, 4), -5},
        {"modosc pm_osc 4", field(484, 4), -5},
        {"modosc pos_osc 4", field(485, 4), -5},
        {"modosc ffm_filter 3", field(486, 3), -5},
        {"ens_mode 5", field(434 + 16, 5), -5},
        {"fx_sync 0xDD", field(434 + 17, 0xDD), 0},
        {"fx_sync 0xDE", field(434 + 17, 0xDE), -5},
        {"fx_sync 0xED", field(434 + 17, 0xED), -5},
        {"fx_sync 0xE0", field(434 + 17, 0xE0), -5},
        {"rev_type 2", field(434 + 44, 2), -5},
        {"rev_hold 2", field(434 + 45, 2), -5},
        {"reserved bytes and flags taken as stored", edited([](Bytes &b) {
             // Offset 49 is the flags byte of the first oscillator. It and bytes 97 and 487 have
             // no range check, so even 0xFF loads.
             b[8 + 97] = 0xFF;
             b[8 + 49] = 0xFF;
             b[8 + 487] = 0xFF;
         }),
         0},
    };
    for (const Case &c : cases) {
        qze_patch_t p;
        // A known fill lets the check below prove that a refused record leaves the caller's patch
        // as it was. The reader must therefore finish all its checks before it stores to the
        // destination.
        std::memset(&p, 0x3C, sizeof p);
        const Bytes before = image(p);
        EXPECT_EQ(qze_preset_read(&p, c.bytes.data(), c.bytes.size()), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(image(p), before) << c.what << ": the patch was written";
        }
    }
    qze_patch_t p;
    // A null pointer is reported as too short even when the size given is that of a whole record.
    EXPECT_EQ(qze_preset_read(&p, nullptr, 508), -1);
}

TEST(PresetReader, NameIsTerminatedAndOtherBytesKept) {
    qze_patch_t p;
    qze_patch_init(&p);
    // The literal has 23 characters, with zeros at positions 5 and 10, and its own terminator
    // fills byte 23. The bytes behind the first zero must survive as well, so the name is not to
    // be handled as a C string.
    std::memcpy(p.name, "Night\0Wind\0\1\2\3\4\5\6\7\10\11\12\13A", 24);
    const Bytes rec = write(p);
    qze_patch_t back;
    ASSERT_EQ(qze_preset_read(&back, rec.data(), rec.size()), 0);
    EXPECT_EQ(back.name[23], 0);
    EXPECT_EQ(std::memcmp(back.name, p.name, 23), 0);
    p.max_voices = 200;
    const Bytes many = write(p);
    ASSERT_EQ(qze_preset_read(&back, many.data(), many.size()), 0);
    EXPECT_EQ(back.max_voices, 200);
}

// Flips each of the 4064 bits in turn. A CRC-32 detects every single-bit error, so no flip may
// load, and flips inside the stored checksum count too.
TEST(PresetReader, EveryOneBitChangeIsCaught) {
    std::mt19937 rng(7);
    const qze_patch_t p = random_patch(rng);
    const Bytes good = write(p);
    for (size_t byte = 0; byte < good.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes b = good;
            b[byte] ^= static_cast<uint8_t>(1 << bit);
            // Magic, version and length have statuses of their own.
            const int expected = byte < 4 ? -2 : (byte < 8 ? -3 : -4);
            qze_patch_t out;
            ASSERT_EQ(qze_preset_read(&out, b.data(), b.size()), expected) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST(PresetReader, RandomPatchesRoundTrip) {
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        const qze_patch_t p = random_patch(rng);
        const Bytes rec = write(p);
        qze_patch_t back;
        ASSERT_EQ(qze_preset_read(&back, rec.data(), rec.size()), 0);
        // Compares all 496 bytes, so a reserved byte that the reader dropped or cleared would fail
        // here.
        ASSERT_EQ(image(back), image(p));
    }
}

TEST(PresetReader, OlderVersionsKeepTheirFieldsAndGetDefaults) {
    std::mt19937 rng(3);
    // The ten 16-bit words of the effects area that versions 1 to 4 store.
    const int16_t zeros[10] = {};
    for (unsigned version = 1; version <= 4; ++version) {
        const qze_patch_t src = random_patch(rng);
        const Bytes rec = old_record(version, src, zeros);
        // The 12 are the header and the checksum, so a version-1 record is 278 + 12 = 290 bytes.
        ASSERT_EQ(rec.size(), qze_preset::body_length(version) + 12) << version;
        qze_patch_t p;
        ASSERT_EQ(qze_preset_read(&p, rec.data(), rec.size()), 0) << version;
        SCOPED_TRACE("version " + std::to_string(version));
        EXPECT_EQ(std::memcmp(&p, &src, 122), 0);  // header, oscillators, noise, filters, mix
        for (int n = 0; n < 4; ++n) {
            // These 12 bytes are in every version. The attack level, decay level and sustain time
            // checked below came with version 2, and a version-1 record gets their defaults.
            EXPECT_EQ(std::memcmp(&p.env[n], &src.env[n], 12), 0);
            if (version == 1) {
                EXPECT_EQ(p.env[n].att_level, 32767);
                EXPECT_EQ(p.env[n].dec_level, -1);
                EXPECT_EQ(p.env[n].sust_time, 0);
            } else {
                EXPECT_EQ(std::memcmp(&p.env[n], &src.env[n], 18), 0);
            }
            // Only the first 6 bytes of an LFO exist before version 3. The defaults below make the
            // step data neutral to the loader: a loop over all steps 0 to 15, each at full level
            // 127.
            EXPECT_EQ(std::memcmp(&p.lfo[n], &src.lfo[n], 6), 0);
            if (version <= 2) {
                EXPECT_EQ(p.lfo[n].sync_div, 8);
                EXPECT_EQ(p.lfo[n].loop_start, 0);
                EXPECT_EQ(p.lfo[n].loop_end, 15);
                EXPECT_EQ(p.lfo[n].reserved, 0);
                EXPECT_EQ(p.lfo[n].glide, 0);
                for (int i = 0; i < 16; ++i) {
                    EXPECT_EQ(p.lfo[n].step_shape[i], 0);
                    EXPECT_EQ(p.lfo[n].step_level[i], 127);
                }
            } else {
                EXPECT_EQ(std::memcmp(&p.lfo[n], &src.lfo[n], 44), 0);
            }
        }
        EXPECT_EQ(std::memcmp(p.mod, src.mod, sizeof p.mod), 0);
        if (version <= 3) {
            // Records before version 4 carry no modosc, which then has to come out as all zeros
            // and not as whatever the destination held.
            const qze_modosc_t none{};
            EXPECT_EQ(std::memcmp(&p.modosc, &none, sizeof none), 0);
        } else {
            EXPECT_EQ(std::memcmp(&p.modosc, &src.modosc, sizeof p.modosc), 0);
        }
        // An all-zero old effects area: everything at its default but the words it carries.
        qze_fx_t fx;
        qze_fx_defaults(&fx);
        // A stored zero counts as a value for these two words, so it replaces the defaults of 9830
        // and 13107.
        fx.bbd_time = 0;
        fx.bbd_feedback = 0;
        EXPECT_EQ(std::memcmp(&p.fx, &fx, sizeof fx), 0);
    }
}

TEST(PresetReader, OldEffectsAreaConversions) {
    qze_patch_t src;
    qze_patch_init(&src);
    struct Case {
        int16_t words[10];
        int16_t drive, ens_mix, bbd_mix, bbd_time, bbd_feedback, rev_amount;
        uint8_t ens_mode;
    };
    // Word 0 becomes the drive, 4 the bbd mix, 5 the bbd time, 6 the feedback and 7 the reverb
    // amount; 2, 3, 8 and 9 are dropped. The time is halved, so 666 gives 333, 1 gives 0 and 32767
    // gives 16383, and a negative one gives 0. Word 1 above zero is the ensemble mix and turns on
    // mode I; otherwise the mode is off and the mix keeps its default of 16384.
    const Case cases[] = {
        {{111, 222, 333, 444, 555, 666, 777, 888, 999, 1111}, 111, 222, 555, 333, 777, 888, QZE_ENS_I},
        {{-5, -7, 0, 0, -9, -11, -13, -15, 0, 0}, -5, 16384, -9, 0, -13, -15, QZE_ENS_OFF},
        {{0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 1, 0, 0, 0, 0, QZE_ENS_I},
        {{0, 0, 0, 0, 0, 32767, 0, 0, 0, 0}, 0, 16384, 0, 16383, 0, 0, QZE_ENS_OFF},
    };
    for (unsigned version = 1; version <= 4; ++version) {
        for (const Case &c : cases) {
            const Bytes rec = old_record(version, src, c.words);
            qze_patch_t p;
            ASSERT_EQ(qze_preset_read(&p, rec.data(), rec.size()), 0);
            qze_fx_t fx;
            // Starting from the defaults makes the whole-struct compare also prove that no field
            // outside this list was changed by the conversion.
            qze_fx_defaults(&fx);
            fx.tape_drive = c.drive;
            fx.ens_mode = c.ens_mode;
            fx.ens_mix = c.ens_mix;
            fx.bbd_mix = c.bbd_mix;
            fx.bbd_time = c.bbd_time;
            fx.bbd_feedback = c.bbd_feedback;
            fx.rev_amount = c.rev_amount;
            EXPECT_EQ(std::memcmp(&p.fx, &fx, sizeof fx), 0) << "version " << version << " word 0 " << c.words[0];
            EXPECT_EQ(p.fx.fx_sync, 0);
            EXPECT_EQ(p.fx.rev_type, QZE_REV_TWIN_TANK);
        }
    }
}

TEST(PresetReader, OlderVersionStatusesUseThatVersionsLength) {
    qze_patch_t src;
    qze_patch_init(&src);
    const int16_t zeros[10] = {};
    const Bytes v1 = old_record(1, src, zeros);
    qze_patch_t p;
    // The size needed depends on the version in the header, so 290 bytes are a whole version-1
    // record although version 5 needs 508.
    EXPECT_EQ(qze_preset_read(&p, v1.data(), 290), 0);
    EXPECT_EQ(qze_preset_read(&p, v1.data(), 289), -1);
    Bytes wrong = v1;
    // 302 is the body length of version 2. It is a valid length, but not for version 1, and the
    // record is resealed so that the checksum is not what fails.
    put16(wrong, 6, 302);
    seal(wrong);
    EXPECT_EQ(qze_preset_read(&p, wrong.data(), wrong.size()), -3);
    Bytes bad = v1;
    // The range checks apply to older records as well; voice_mode is at body offset 24 in version
    // 1 too.
    bad[8 + 24] = 3;
    seal(bad);
    EXPECT_EQ(qze_preset_read(&p, bad.data(), bad.size()), -5);
}

TEST(PresetOracle, Crc32MatchesZlib) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    std::mt19937 rng(5);
    std::vector<int64_t> data;
    std::vector<int64_t> lengths;
    std::vector<uint32_t> ours;
    for (int i = 0; i < 60; ++i) {
        // The first ten inputs have lengths 0 to 9, so the empty input and very short ones are
        // certain to be covered; the rest run up to 2999 bytes.
        const size_t n = i < 10 ? static_cast<size_t>(i) : rng() % 3000;
        std::vector<uint8_t> b(n);
        for (auto &x : b) x = static_cast<uint8_t>(rng());
        // All inputs go over as one run of bytes. The script cuts it up again by the lengths, so
        // both lists must stay in the same order.
        data.insert(data.end(), b.begin(), b.end());
        lengths.push_back(static_cast<int64_t>(n));
        ours.push_back(qze_preset::crc32(b.data(), b.size()));
    }
    const auto r = qze_test::numpy(R"(
import zlib
d = load('data').astype(np.uint8).tobytes()
at = 0
for i, n in enumerate(load('lengths')):
    print('crc%d %d' % (i, zlib.crc32(d[at:at + n])))
    at += n
)",
                                   {{"data", data}, {"lengths", lengths}});
    ASSERT_TRUE(r.ran) << r.error;
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(r.at("crc" + std::to_string(i)), ours[i]) << i;
}

TEST(PresetOracle, PythonStructReadsOurRecordsFieldByField) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "no python3 with numpy";
    std::mt19937 rng(9);
    std::vector<int64_t> records;
    std::vector<int64_t> patches;
    for (int i = 0; i < 40; ++i) {
        const qze_patch_t p = random_patch(rng);
        const Bytes rec = write(p);
        records.insert(records.end(), rec.begin(), rec.end());
        // The image of the patch in memory goes along as the expected side, so a mismatch points
        // at the writer and not at the layout text.
        const Bytes img = image(p);
        patches.insert(patches.end(), img.begin(), img.end());
    }
    // The layout text the panel pages keep, read by Python's struct module; the patch record in
    // memory is read with the same text as the expected values.
    const auto r = qze_test::numpy(R"(
import struct, zlib
fmt = '<24s4B10h' + 'BBbb5h' * 3 + '3h' + 'BB4h' * 2 + '3h' + '5hBB3h' * 4 + 'BBhhBBBBh16B16b' * 4 \
    + 'BBh' * 16 + '8hBB13hBBh' + 'bBBBBB4h'
print('size', struct.calcsize(fmt))
recs = load('records').astype(np.uint8).tobytes()
pats = load('patches').astype(np.uint8).tobytes()
bad = 0
for i in range(len(recs) // 508):
    rec = recs[508 * i:508 * (i + 1)]
    magic, version, length = struct.unpack_from('<4sHH', rec, 0)
    (crc,) = struct.unpack_from('<I', rec, 504)
    if magic != b'QZP1' or version != 5 or length != 496 or crc != zlib.crc32(rec[:504]):
        bad += 1
    got = struct.unpack_from(fmt, rec, 8)
    want = struct.unpack_from(fmt, pats, 496 * i)
    if len(got) != len(want) or any(a != b for a, b in zip(got, want)):
        bad += 1
    # A few fields by their place in the text: voice_mode, master, filter 1 cutoff, rev_amount.
    if got[1] != want[1] or got[6] != want[6]:
        bad += 1
print('fields', len(got))
print('bad', bad)
)",
                                   {{"records", records}, {"patches", patches}});
    ASSERT_TRUE(r.ran) << r.error;
    // The leading '<' in the format turns off padding, so a size of 496 means that the fields
    // alone account for every byte of the body.
    EXPECT_EQ(r.at("size"), 496);
    EXPECT_EQ(r.at("bad"), 0);
    // The layout text unpacks to 348 values. This guards against a bad count of 0 that comes from
    // comparing next to nothing.
    EXPECT_GT(r.at("fields"), 300);
}

}  // namespace
