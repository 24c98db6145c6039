// The CINDERA host parameter table: conversions both ways, the display texts, and the defaults
// that factory program 0 gives.

#include <gtest/gtest.h>

#include "cindera_params.hpp"
#include "shell_support.hpp"

namespace cindera_params_test {

namespace {

using fernhollow::cinderaHostParams;
using fernhollow::cinderaHostValue;
using fernhollow::cinderaValueText;
using fernhollow::patchValueFromHost;

// Looks a row up by exact id and returns a reference into the table itself. An unknown id throws,
// so a misspelt id fails the test instead of checking some other row.
const fernhollow::CinderaHostParam& row(const char* id) {
    for (const auto& r : cinderaHostParams) {
        if (std::string(r.id) == id) return r;
    }
    throw std::runtime_error(id);
}

TEST(CinderaParams, Texts) {
    struct Case {
        const char* id;
        float value;
        const char* text;
    };
    // The cases include both ends of several ranges, where the text changes form: zero gain reads
    // "-inf dB", zero glide reads "off", and large values move from Hz to kHz or from ms to s.
    // Host values outside 0..1 must read like the nearest end, so -3 gives "0 %" and 7 gives "100
    // %".
    const Case cases[] = {
        {"master", 1.0f, "12.0 dB"},      {"master", 0.5f, "0.0 dB"},        {"master", 0.0f, "-inf dB"},
        {"f1_cutoff", 0.0f, "8 Hz"},      {"f1_cutoff", 0.5f, "415 Hz"},     {"f1_cutoff", 1.0f, "21.10 kHz"},
        {"glide", 0.0f, "off"},           {"glide", 0.5f, "122 ms"},         {"glide", 1.0f, "30.00 s"},
        {"macro1", 0.5f, "50 %"},         {"fx_reverb", 1.0f, "100 %"},      {"f1_res", 0.280007f, "28 %"},
        {"macro1", -3.0f, "0 %"},         {"macro1", 7.0f, "100 %"},         {"glide", 0.179998f, "4 ms"},
        {"f2_cutoff", 0.0f, "8 Hz"},      {"fx_ensemble", 0.500015f, "50 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(cinderaValueText(row(c.id), c.value), c.text) << c.id << " " << c.value;
}

TEST(CinderaParams, Conversions) {
    EXPECT_EQ(patchValueFromHost(row("master"), 1.0f), 32767);
    // Master is not linear in the host value. The expected numbers fit a square law: 0.5 * 0.5 *
    // 32767 = 8191.75, which rounds to 8192. The way back is the root, sqrt(8192 / 32767) =
    // 0.500008.
    EXPECT_EQ(patchValueFromHost(row("master"), 0.5f), 8192);
    // A linear row: 0.28 * 32767 = 9174.76, which rounds to 9175, and 9175 / 32767 gives back
    // 0.280007.
    EXPECT_EQ(patchValueFromHost(row("f1_res"), 0.28f), 9175);
    EXPECT_EQ(patchValueFromHost(row("macro1"), -0.5f), 0);
    EXPECT_EQ(patchValueFromHost(row("macro1"), 1.5f), 32767);
    // A negative field value is clamped to 0 on the way to the host.
    EXPECT_EQ(cinderaHostValue(row("macro1"), -200), 0.0f);
    EXPECT_NEAR(cinderaHostValue(row("f1_res"), 9175), 0.280007f, 5e-7);
    EXPECT_NEAR(cinderaHostValue(row("master"), 8192), 0.500008f, 5e-7);
    // Halves round away from zero: 0.5/32767 above a step lands on the upper step.
    const float half = static_cast<float>(100.5 / 32767.0);
    // The float nearest to 100.5 / 32767 may lie just off the exact half, so the expected step is
    // computed from that float, widened to double.
    EXPECT_EQ(patchValueFromHost(row("macro2"), half), static_cast<std::int16_t>(std::round(static_cast<double>(half) * 32767.0)));
    // Every field value survives the round trip through its host value.
    for (const auto& r : cinderaHostParams) {
        // 32767 is 7 * 4681, so the stride of 7 still tests both end values.
        for (int f = 0; f <= 32767; f += 7) {
            ASSERT_EQ(patchValueFromHost(r, cinderaHostValue(r, static_cast<std::int16_t>(f))), f) << r.id;
        }
    }
}

TEST(CinderaParams, TableAndDefaults) {
    const char* ids[] = {"macro1", "macro2",  "macro3",  "macro4", "macro5", "macro6",      "macro7", "macro8",
                         "master", "f1_cutoff", "f1_res", "f2_cutoff", "mo_rm", "mo_pm", "mo_pos", "fx_fuzz",
                         "fx_tape", "fx_ensemble", "fx_bbd", "fx_oilcan", "fx_reverb", "glide"};
    // Byte offsets into the patch struct, index for index with the ids above.
    const int offsets[] = {32, 34, 36, 38, 40, 42, 44, 46, 30, 98, 100, 108, 488, 490, 492, 434, 442, 452, 458, 468, 480, 28};
    qze_patch_t p{};
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_STREQ(cinderaHostParams[i].id, ids[i]);
        // The reference points into p, so its distance from the start of p is the field's offset.
        std::int16_t& field = cinderaHostParams[i].fieldOf(p);
        EXPECT_EQ(reinterpret_cast<char*>(&field) - reinterpret_cast<char*>(&p), offsets[i]) << ids[i];
    }
    // Defaults from "Walnut Bass" and their texts.
    const qze_patch_t walnut = fernhollow_test::factory_patch(0);
    struct Default {
        const char* id;
        float value;
        const char* text;
    };
    const Default defaults[] = {{"macro1", 0.0f, "0 %"},          {"master", 0.500008f, "0.0 dB"},
                                {"f1_cutoff", 0.393567f, "180 Hz"}, {"f1_res", 0.280007f, "28 %"},
                                {"f2_cutoff", 0.0f, "8 Hz"},       {"fx_ensemble", 0.500015f, "50 %"},
                                {"glide", 0.179998f, "4 ms"},      {"fx_reverb", 0.0f, "0 %"}};
    for (const Default& d : defaults) {
        const float v = cinderaHostValue(row(d.id), fernhollow::fieldValue(row(d.id), walnut));
        // One field step is about 3e-5 here, so this tolerance catches a field that is off by one.
        EXPECT_NEAR(v, d.value, 5e-7) << d.id;
        EXPECT_EQ(cinderaValueText(row(d.id), v), d.text) << d.id;
    }
}

}  // namespace

}  // namespace cindera_params_test
