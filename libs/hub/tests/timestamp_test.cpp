/*
 * Checks read_timestamp, which turns a date and time text into whole seconds since 1970 in UTC, or
 * into no value. One test compares it with a fixed table that includes odd and refused forms. The
 * other takes well-formed texts and compares the results with Python's datetime, so the expected
 * numbers there come from an independent calculation.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ortle/hub/session.hpp"
#include "programs.hpp"

namespace ortle::hub {
namespace {

// An empty seconds means the text must be refused.
struct TimestampCase {
    std::string text;
    std::optional<std::int64_t> seconds;
};

TEST(ReadTimestamp, UtcFormsAndOffsets) {
    // Fractions are dropped, a missing zone reads as UTC, and seconds of "xx" count as 0. An
    // offset is subtracted: 10:30 at +02:00 is 1709202600 - 7200 = 1709195400. Of the last two
    // rows, the first year does not fit 64 bits; the second does, but its seconds would not.
    const std::vector<TimestampCase> cases = {
        {"1970-01-01T00:00:00Z", 0},
        {"2000-03-01T00:00:00Z", 951868800},
        {"2024-02-29T23:59:59.999Z", 1709251199},
        {"2024-02-29T10:30Z", 1709202600},
        {"2030-01-31T12:00:00.000Z", 1896091200},
        {"2024-02-29T10:30:00", 1709202600},
        {"2024-02-29T10:30:00ZZ", 1709202600},
        {"+2024-02-29T10:30:00Z", 1709202600},
        {"2024-02-29-99T10:30:00Z", 1709202600},
        {"2024-02-29T10:30:xxZ", 1709202600},
        {"1969-12-31T23:59:59Z", -1},
        {"0000-03-01T00:00:00Z", -62162035200},
        // Offsets are applied.
        {"2024-02-29T10:30:00+02:00", 1709195400},
        {"2024-02-29T10:30:00-05:30", 1709222400},
        {"2024-02-29T10:30+00:00", 1709202600},
        {"2024-02-29T10:30:00.5-00:00", 1709202600},
        {"2024-03-01T01:00:00+02:00", 1709247600},
        // No value.
        {"2024-02-29", std::nullopt},
        {"2024-02-29T10Z", std::nullopt},
        {"2024-02T10:30Z", std::nullopt},
        {"2024--29T10:30Z", std::nullopt},
        {"T10:30Z", std::nullopt},
        {"2024-02-29Tten:30Z", std::nullopt},
        {"2024-02-29T10:30:00+0200", std::nullopt},
        {"2024-02-29T10:30:00+02", std::nullopt},
        {"2024-02-29T10:30:00+24:00", std::nullopt},
        {"2024-02-29T10:30:00-02:60", std::nullopt},
        {"2024-02-29T-10:30", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999-01-01T00:00Z", std::nullopt},
        {"9223372036854775807-01-01T00:00Z", std::nullopt},
    };
    for (const TimestampCase& c : cases) EXPECT_EQ(read_timestamp(c.text), c.seconds) << c.text;
}

TEST(ReadTimestamp, AgreesWithPythonOnTheValidForms) {
    const auto python = base::testing::python_with_modules("datetime");
    if (!python) GTEST_SKIP() << "no python3 to compare with";
    const std::vector<std::string> texts = {
        "1970-01-01T00:00:00Z",      "2000-03-01T00:00:00Z",          "2024-02-29T23:59:59.999Z",
        "2024-02-29T10:30Z",         "2024-02-29T10:30:00+02:00",     "2024-02-29T10:30:00-05:30",
        "2030-01-31T12:00:00.000Z",  "1999-12-31T23:59:59.123456+14:00", "2100-02-28T00:00:00-12:00",
        "1900-01-01T00:00:00Z",      "2038-01-19T03:14:08Z",          "2024-12-31T23:59:60Z",
    };
    std::string script =
        "import sys, datetime\n"
        "for t in sys.argv[1:]:\n"
        "    t = t.replace('T23:59:60', 'T23:59:59')\n"
        "    print(int(datetime.datetime.fromisoformat(t.replace('Z', '+00:00')).timestamp()))\n";
    // With -c, Python puts "-c" in sys.argv[0], so the texts start at argv[1], where the script
    // begins reading.
    std::vector<std::filesystem::path> args = {"-c", script};
    for (const std::string& t : texts) args.emplace_back(t);
    const auto output = base::testing::program_output(*python, args);
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    for (const std::string& t : texts) {
        std::int64_t expected = 0;
        // The script prints one number per text in argument order, so both loops stay in step; a
        // missing line stops the test here.
        ASSERT_TRUE(lines >> expected) << t;
        // Python has no leap second: 23:59:60 is one past its 23:59:59.
        if (t.find(":60") != std::string::npos) ++expected;
        EXPECT_EQ(read_timestamp(t), expected) << t;
    }
}

}  // namespace
}  // namespace ortle::hub
