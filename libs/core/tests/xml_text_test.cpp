/*
 * Checks the escaping of XML text and the splitting of a silence into rest notes. The expected
 * notes are built with rest, where 960 is a quarter.
 */
#include "ortle/core/song/xml_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ortle::core {
namespace {

std::string rest(std::uint64_t length, const char* type, bool dotted) {
    return std::string("      <note><rest/><duration>") + std::to_string(length) +
           "</duration><voice>1</voice><type>" + type + "</type>" + (dotted ? "<dot/>" : "") + "</note>\n";
}

TEST(XmlEscape, EscapesEveryEntityOnce) {
    EXPECT_EQ(xml_escape("Tom & \"Jerry\" <'live'>"),
              "Tom &amp; &quot;Jerry&quot; &lt;&apos;live&apos;&gt;");
    // Text that already looks escaped is escaped again, so it reads back unchanged.
    EXPECT_EQ(xml_escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(xml_escape(""), "");
    EXPECT_EQ(xml_escape("Café"), "Café");
}

TEST(WriteRestNotes, PiecesOfDurations) {
    struct Case {
        double duration;
        std::string expected;
    };
    // The longest plain or dotted value that fits is taken first. A remainder under 30, the 128th,
    // joins the last piece: 3839 gives 2880, 720 and 180, and the last 59 is a 128th of 30 plus
    // 29. The written durations add up to the rounded input.
    const Case cases[] = {
        {960, rest(960, "quarter", false)},
        {1440, rest(1440, "quarter", true)},
        {1000, rest(960, "quarter", false) + rest(40, "128th", false)},
        {29, rest(29, "128th", false)},
        {3845, rest(3845, "whole", false)},
        {0.4, ""},
        {0.5, rest(1, "128th", false)},
        {-100, ""},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {5760, rest(5760, "whole", true)},
        {1920 + 960, rest(2880, "half", true)},
        {90, rest(90, "64th", true)},
        {45, rest(45, "128th", false)},
        {60 + 30 + 15, rest(105, "64th", true)},
        {3839, rest(2880, "half", true) + rest(720, "eighth", true) + rest(180, "32nd", true) +
                   rest(59, "128th", false)},
    };
    for (const Case& c : cases) {
        // The opening text shows that notes are appended and nothing already there is replaced.
        std::string out = "<measure>\n";
        write_rest_notes(out, c.duration);
        EXPECT_EQ(out, "<measure>\n" + c.expected) << c.duration;
    }
}

}  // namespace
}  // namespace ortle::core
