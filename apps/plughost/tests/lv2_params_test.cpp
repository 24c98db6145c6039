/*
 * Checks the arithmetic and text behind control ports on hand-made port descriptions, without
 * loading a plug-in: plain values to the 0 to 1 scale and back, step counts, display text, the
 * JSON entry and lookup by id. Ports come from two small builders, and most checks walk a table of
 * cases. The tables hold pointers to ports local to the test, so those ports must stay in place
 * while the table is used.
 */
#include "lv2host/lv2_params.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ortle::plughost {
namespace {

// Gives an input port with a range and no other trait set, which the functions under test treat as
// linear and continuous.
Lv2PortDescription control(double min, double max) {
    Lv2PortDescription port;
    port.kind = Lv2PortKind::control;
    port.input = true;
    port.minimum = min;
    port.maximum = max;
    return port;
}

// Changes its own copy, so the port passed in stays as it was and the result can initialise a
// const. The plain function pointer accepts only lambdas without captures.
Lv2PortDescription with(Lv2PortDescription port, void (*change)(Lv2PortDescription&)) {
    change(port);
    return port;
}

TEST(Lv2Params, Normalising) {
    const auto linear = control(-10, 10);
    const auto log = with(control(20, 20000), [](Lv2PortDescription& p) { p.logarithmic = true; });
    const auto log_from_zero = with(control(0, 100), [](Lv2PortDescription& p) { p.logarithmic = true; });
    const auto flat = control(3, 3);
    // Values outside the range clamp: 25 on -10 to 10 gives 1. The logarithmic middle is the
    // geometric mean, sqrt(20 * 20000) = 632.4555. A range of no width gives 0 for whatever value,
    // where dividing by the width would fail.
    struct Case {
        const Lv2PortDescription* port;
        double plain;
        double normalised;
    } cases[] = {
        {&linear, 0, 0.5},       {&linear, -20, 0},       {&linear, 25, 1},
        {&log, 632.4555320336759, 0.5}, {&log, 20, 0},     {&log_from_zero, 25, 0.25},  // linear: min is 0
        {&flat, 3, 0},           {&flat, 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lv2_normalised(*c.port, c.plain), c.normalised, 1e-9) << c.plain;
    }
}

TEST(Lv2Params, SettingFromANormalisedValue) {
    const auto linear = control(-10, 10);
    const auto log = with(control(20, 20000), [](Lv2PortDescription& p) { p.logarithmic = true; });
    const auto toggle = with(control(0, 1), [](Lv2PortDescription& p) { p.toggled = true; });
    const auto whole = with(control(0, 5), [](Lv2PortDescription& p) { p.integer = true; });
    // The input is clamped to 0 to 1 first, so 1.5 gives the maximum 10, and 0.25 gives -10 + 0.25
    // * 20 = -5. A toggle switches on at exactly 0.5.
    struct Case {
        const Lv2PortDescription* port;
        double normalised;
        float plain;
    } cases[] = {
        {&linear, 0.25, -5},  {&linear, 1.5, 10},    {&linear, -3, -10},
        {&log, 0.5, 632.45551f},
        {&toggle, 0.5, 1},    {&toggle, 0.49, 0},
        {&whole, 0.5, 3},     {&whole, 0.29, 1},     // 2.5 rounds away from zero; 1.45 to 1
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(lv2_plain_value(*c.port, c.normalised), c.plain, 1e-3) << c.normalised;
    }
}

// Steps count the gaps between values: 0 to 7 has eight values and 7 steps. Scale points win over
// the integer range, so four points give 3. A count too large for 32 bits stops at 4294967295, and
// 0 means continuous.
TEST(Lv2Params, Steps) {
    const auto toggle = with(control(0, 1), [](Lv2PortDescription& p) { p.toggled = true; });
    const auto seven = with(control(0, 7), [](Lv2PortDescription& p) { p.integer = true; });
    auto four_points = seven;
    four_points.scale_points = {{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}};
    const auto huge = with(control(0, 1e12), [](Lv2PortDescription& p) { p.integer = true; });
    EXPECT_EQ(lv2_steps(toggle), 1u);
    EXPECT_EQ(lv2_steps(seven), 7u);
    EXPECT_EQ(lv2_steps(four_points), 3u);
    EXPECT_EQ(lv2_steps(huge), 4294967295u);
    EXPECT_EQ(lv2_steps(control(0, 7)), 0u);
}

TEST(Lv2Params, Display) {
    auto hz = control(0, 1000);
    hz.unit = "Hz";
    const auto toggle = with(control(0, 1), [](Lv2PortDescription& p) { p.toggled = true; });
    auto whole = with(control(-10, 10), [](Lv2PortDescription& p) { p.integer = true; });
    whole.unit = "st";
    auto pointed = whole;
    pointed.scale_points = {{1, "One"}, {2, "Two"}};
    // Decimals shrink as the magnitude grows: two below 10, one below 100, then none. A toggle
    // reads On only above 0.5. Whole numbers round halves away from zero, and -0.4 must not show
    // as "-0".
    struct Case {
        const Lv2PortDescription* port;
        float plain;
        const char* display;
    } cases[] = {
        {&hz, 123.456f, "123 Hz"}, {&hz, 12.345f, "12.3 Hz"}, {&hz, 1.2345f, "1.23 Hz"},
        {&hz, 440.2f, "440 Hz"},   {&hz, 0.5f, "0.50 Hz"},     {&hz, -3.254f, "-3.25 Hz"},
        {&toggle, 0.7f, "On"},     {&toggle, 0.5f, "Off"},
        {&whole, 2.5f, "3 st"},    {&whole, -2.5f, "-3 st"},  {&whole, -0.4f, "0 st"},
        {&pointed, 2.00005f, "Two"}, {&pointed, 1.0002f, "1 st"},  // a point within 1e-4 only, no unit
    };
    for (const Case& c : cases) EXPECT_EQ(lv2_display(*c.port, c.plain), c.display) << c.plain;
    // A matching scale point also takes precedence over a toggle's On and Off.
    auto pointed_toggle = toggle;
    pointed_toggle.scale_points = {{1, "Bypassed"}};
    EXPECT_EQ(lv2_display(pointed_toggle, 1), "Bypassed");
}

TEST(Lv2Params, EntryWritesNonFiniteValuesAsNull) {
    auto port = control(0, 10);
    port.index = 4;
    port.name = "Drive";
    port.default_value = 5;
    // JSON has no NaN, hence the null. The default is written normalised, 5 of 0 to 10 becoming
    // 0.5, and "output" follows the last argument, not port.input, which is true here.
    const json::Value entry = lv2_param_entry(port, std::numeric_limits<float>::quiet_NaN(), true);
    EXPECT_TRUE(entry.get("value")->is_null());
    EXPECT_EQ(*entry.get("default"), json::Value(0.5));
    EXPECT_EQ(*entry.get("id"), json::Value(4));
    EXPECT_EQ(*entry.get("output"), json::Value(true));
}

TEST(Lv2Params, FindingAnIdText) {
    std::vector<Lv2PortDescription> ports(7);
    for (std::uint32_t i = 0; i < ports.size(); ++i) {
        ports[i] = control(0, 1);
        ports[i].index = i;
        ports[i].symbol = "p" + std::to_string(i);
        ports[i].name = "Port " + std::to_string(i);
    }
    ports[2].name = "-5";
    ports[3].hidden = true;
    ports[4].input = false;
    ports[6].name = "7";  // a number that is no index matches as a name
    std::vector<Lv2PortDescription> parameters(1, control(0, 1));
    parameters[0].index = 10000;
    parameters[0].symbol = "http://example.org/gain";
    parameters[0].name = "Gain";
    // Indexes are tried as numbers first, then symbols with exact case, then names in either case:
    // "PORT 1" matches but "P1" does not. 4294967296 is 2^32 and must not wrap round to port 0.
    struct Case {
        const char* id;
        const Lv2PortDescription* found;
    } cases[] = {
        {"5", &ports[5]},          {"+5", &ports[5]},     {"05", &ports[5]},   {"-5", &ports[2]},
        {"p1", &ports[1]},         {"PORT 1", &ports[1]}, {"P1", nullptr},     {"7", &ports[6]},
        {"3", nullptr},            {"4", nullptr},        {"p4", nullptr},     // hidden, an output
        {"10000", &parameters[0]}, {"gain", &parameters[0]}, {"http://example.org/gain", &parameters[0]},
        {"4294967296", nullptr},   {"", nullptr},         {"+", nullptr},
    };
    // Compares addresses, so the result must point into the caller's vectors and not at a copy.
    for (const Case& c : cases) EXPECT_EQ(find_lv2_param(ports, parameters, c.id), c.found) << c.id;
    EXPECT_EQ(find_lv2_param_index(ports, parameters, 10000), &parameters[0]);
    EXPECT_EQ(find_lv2_param_index(ports, parameters, 3), nullptr);
}

}  // namespace
}  // namespace ortle::plughost
