// The sampler profile: reading region lines (defaults, limits, bad values, ignored tokens, line
// ends), writing them back (rounding, round-robin lengths) and the profile's place in a folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ortle/sampler/profile/profile.hpp"

using namespace ortle::sampler;

namespace {

// Checks the profile's text format in both directions on strings in memory. Parsed zones are
// compared whole with zones built here, so each field a line leaves out must come back as its
// default. Written text is compared character for character and then parsed again, which ties the
// writer to the reader. Only the pitch may change on that way, because the text holds it as a
// whole key plus whole cents.
SampleZone zone(std::string sample, float pitch, std::optional<std::uint8_t> string, std::uint8_t lokey,
                std::uint8_t hikey, std::uint8_t lovel = 1, std::uint8_t hivel = 127, std::uint8_t seq = 1) {
    return SampleZone{std::move(sample), pitch, string, lokey, hikey, lovel, hivel, seq};
}

}  // namespace

TEST(SamplerProfile, ReadsRegionLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<SampleZone> zones;
    };
    // Byte values lose their fraction and are then held in range: −3 becomes 0, 300 becomes 255,
    // 2.9 becomes 2 and nan becomes 0. Pitch is the key centre minus tune/100, so 40 with tune −25
    // gives 40.25: a sample that sounds sharp is tuned down. seq_length=x passes because that
    // opcode is never read as a number. String 0 is a string of its own, distinct from none.
    const Case cases[] = {
        {"header and comments only", "// bass (Tunvale DI profile)\n// nothing\n\n<group> x=1\n", {}},
        {"a sample alone takes every default", "<region> sample=a.wav", {zone("a.wav", 60, {}, 0, 127)}},
        {"bytes are limited to 0..255", "<region> sample=a.wav lokey=-3 hikey=300 lovel=2.9 hivel=nan",
         {zone("a.wav", 60, {}, 0, 255, 2, 0)}},
        {"key centre and tune make the pitch", "<region> sample=a.wav pitch_keycenter=40 tune=-25",
         {zone("a.wav", 40.25f, {}, 0, 127)}},
        {"the key centre keeps its fraction", "<region> sample=a.wav pitch_keycenter=40.5",
         {zone("a.wav", 40.5f, {}, 0, 127)}},
        {"tokens without = and other opcodes are ignored; the later key wins",
         "  <region> sample=a.wav junk amp_veltrack=50 seq_length=x lokey=3 lokey=4 sample=b.wav  ",
         {zone("b.wav", 60, {}, 4, 127)}},
        {"strings, positions and CR LF line ends",
         "<region> sample=a.wav ortle_string=2 seq_position=3 lokey=1e1\r\n<region> sample=b.wav ortle_string=0\r\n",
         {zone("a.wav", 60, 2, 10, 127, 1, 127, 3), zone("b.wav", 60, 0, 0, 127)}},
        {"a line of other text around \"<region>\" does not count", "x <region> sample=a.wav\n", {}},
    };
    for (const Case& c : cases) {
        auto got = parse_sampler_profile("bass", c.text);
        ASSERT_TRUE(got) << c.name << ": " << got.error();
        // The name comes from the argument, not from the header comment in the text.
        EXPECT_EQ(got->name, "bass");
        EXPECT_EQ(got->zones, c.zones) << c.name;
    }
}

TEST(SamplerProfile, RefusesBadValuesAndRegionsWithoutSample) {
    // One bad region refuses the whole profile, even after a good one. A number must fill its
    // whole value, so 1x and an empty lokey are bad, while an empty sample counts as no sample. In
    // the last case both faults are present and the bad value is the one reported.
    const std::pair<const char*, const char*> cases[] = {
        {"<region> sample=a.wav tune=abc", "bad value tune=abc"},
        {"<region> sample=a.wav lokey=", "bad value lokey="},
        {"<region> sample=a.wav ortle_string=1x", "bad value ortle_string=1x"},
        {"<region> lokey=3", "a region has no sample"},
        {"<region> sample=a.wav\n<region> sample=", "a region has no sample"},
        {"<region> tune=abc", "bad value tune=abc"},
    };
    for (const auto& [text, error] : cases) {
        auto got = parse_sampler_profile("x", text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error(), error) << text;
    }
}

TEST(SamplerProfile, WritesZonesThatReadBack) {
    SampledInstrument instrument{"My Bass",
                                 {zone("t1_n40.wav", 40.25f, 2, 40, 44), zone("t1_n41.wav", 40.25f, 2, 40, 50, 1, 127, 2),
                                  zone("t2_n40.wav", 40.25f, 2, 40, 44, 1, 127, 3), zone("t3.wav", 39.995f, 3, 40, 44),
                                  zone("t4.wav", 60.5f, {}, 40, 44)}};
    // The key centre is the pitch rounded to a whole key and tune the remaining difference in
    // cents, rounded too: 40.25 gives 40 and −25, 39.995 gives 40 and 1, and 60.5 rounds up to 61
    // with 50. A zone without a string gets no ortle_string.
    const std::string text = write_sampler_profile(instrument);
    // seq_length counts zones of equal key range, velocity range and string: t1_n41 reaches a
    // higher key and is a group of one, t3 lies on another string.
    EXPECT_EQ(text,
              "// My Bass (Tunvale DI profile)\n"
              "<region> sample=t1_n40.wav pitch_keycenter=40 tune=-25 lokey=40 hikey=44 lovel=1 hivel=127 seq_length=2 "
              "seq_position=1 ortle_string=2\n"
              "<region> sample=t1_n41.wav pitch_keycenter=40 tune=-25 lokey=40 hikey=50 lovel=1 hivel=127 seq_length=1 "
              "seq_position=2 ortle_string=2\n"
              "<region> sample=t2_n40.wav pitch_keycenter=40 tune=-25 lokey=40 hikey=44 lovel=1 hivel=127 seq_length=2 "
              "seq_position=3 ortle_string=2\n"
              "<region> sample=t3.wav pitch_keycenter=40 tune=1 lokey=40 hikey=44 lovel=1 hivel=127 seq_length=1 "
              "seq_position=1 ortle_string=3\n"
              "<region> sample=t4.wav pitch_keycenter=61 tune=50 lokey=40 hikey=44 lovel=1 hivel=127 seq_length=1 "
              "seq_position=1\n");
    auto back = parse_sampler_profile("My Bass", text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->zones.size(), instrument.zones.size());
    for (std::size_t i = 0; i < back->zones.size(); ++i) {
        // Whole cents cannot hold every pitch: 39.995 reads back as 39.99.
        EXPECT_NEAR(back->zones[i].pitch, instrument.zones[i].pitch, 0.01) << i;
        SampleZone same = back->zones[i];
        // With the original pitch put back, the equality below tests all the other fields exactly.
        same.pitch = instrument.zones[i].pitch;
        EXPECT_EQ(same, instrument.zones[i]) << i;
    }
    // A pitch that is not a number is written as 0 and 0. The space closing the searched text
    // keeps longer numbers from matching.
    SampledInstrument odd{"x", {zone("n.wav", std::nanf(""), {}, 0, 127)}};
    EXPECT_NE(write_sampler_profile(odd).find("pitch_keycenter=0 tune=0 "), std::string::npos);
    // A pitch no int holds saturates both numbers rather than overflowing either.
    SampledInstrument huge{"x", {zone("n.wav", 3e38f, {}, 0, 127), zone("m.wav", -3e38f, {}, 0, 127)}};
    const std::string written = write_sampler_profile(huge);
    // The centre stops at the largest int while the pitch lies far above it, so the difference is
    // hugely negative and tune stops at the smallest int. The negative pitch mirrors this.
    EXPECT_NE(written.find("pitch_keycenter=2147483647 tune=-2147483648 "), std::string::npos) << written;
    EXPECT_NE(written.find("pitch_keycenter=-2147483648 tune=2147483647 "), std::string::npos) << written;
}

TEST(SamplerProfile, ChildPathIsFolderNameAndProfile) {
    // The name is used twice, for the folder and for the file stem. Only paths are compared, so
    // nothing has to exist on disk.
    EXPECT_EQ(child_path("/data/instruments", "my-bass"), std::filesystem::path("/data/instruments/my-bass/my-bass.sfz"));
}
