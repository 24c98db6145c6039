/*
 * Checks the lookups that work on a parsed XML tree: children, attributes, joined text,
 * slash-separated paths and numbers. Each test turns a short document into a tree with parse,
 * which relies on the tokenizer, and queries the tree. Names match exactly and the first match
 * wins. A missing item is reported as a null pointer, an empty optional or, for xml_path_text, an
 * empty string.
 */
#include "ortle/core/xml/element.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is recorded and
// an empty element returned.
XmlElement parse(std::string_view text) {
    auto result = tokenize_xml(text);
    EXPECT_TRUE(result) << text;
    return result ? std::move(result).value() : XmlElement{};
}

TEST(XmlLookups, ChildAndAttributeTakeTheFirstMatch) {
    const XmlElement root = parse(
        "<note default-x=\"1\" type=\"a\" type=\"b\">text<pitch n=\"1\"/><Pitch/><pitch n=\"2\"/></note>");
    const XmlElement* pitch = xml_child(root, "pitch");
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(xml_attribute(*pitch, "n"), "1");
    // Names are case-sensitive: neither "pitch" nor "Pitch" answers to "PITCH".
    EXPECT_EQ(xml_child(root, "PITCH"), nullptr);
    EXPECT_EQ(xml_child(root, "text"), nullptr);  // text children are not elements
    EXPECT_EQ(xml_attribute(root, "type"), "a");
    EXPECT_EQ(xml_attribute(root, "default-x"), "1");
    EXPECT_EQ(xml_attribute(root, "Type"), std::nullopt);
    EXPECT_EQ(xml_attribute(*pitch, "missing"), std::nullopt);
}

// An element's text is trimmed before it joins its parent's. In the first case " x ", "y" and " z
// " join to " x y z ", which is trimmed once more; without the inner trim there would be double
// blanks. Trimming also covers Unicode white space, and CDATA content is trimmed but not decoded.
TEST(XmlLookups, TextJoinsAndTrimsEachLevel) {
    struct Case { std::string_view in, text; };
    const Case cases[] = {
        {"<a> x <b> y </b> z </a>", "x y z"},
        {"<a/>", ""},
        {"<a><b/><c></c></a>", ""},
        {"<a>1<b>2<c> 3 </c></b>4</a>", "1234"},
        {"<a> <b> p </b> <b> q </b> </a>", "pq"},  // blank runs make no node
        {"<a>x<!-- c --> y</a>", "x y"},
        {"<a>&lt;b&gt; &amp; </a>", "<b> &"},
        {"<a><![CDATA[  <b>&amp;  ]]></a>", "<b>&amp;"},
        {"<a>\xE3\x80\x80wide\xC2\xA0</a>", "wide"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_text(parse(c.in)), c.text) << c.in;
}

TEST(XmlLookups, PathFollowsFirstChildrenWithoutBacktracking) {
    const XmlElement note = parse(
        "<note><notations><tied/></notations>"
        "<notations><technical><string> 3 </string></technical></notations>"
        "<pitch><step>E</step><octave>4</octave></pitch></note>");
    // The first notations element has no technical child, and the second one, which has it, is not
    // tried.
    EXPECT_EQ(xml_path(note, "notations/technical/string"), nullptr);
    EXPECT_EQ(xml_path_text(note, "notations/technical/string"), "");
    EXPECT_EQ(xml_path_text(note, "pitch/step"), "E");
    EXPECT_EQ(xml_path_text(note, "pitch"), "E4");
    EXPECT_NE(xml_path(note, "notations/tied"), nullptr);
    // Empty steps match nothing, so a trailing slash, a double slash and an empty path all fail
    // instead of being skipped.
    EXPECT_EQ(xml_path(note, "pitch/"), nullptr);
    EXPECT_EQ(xml_path(note, "pitch//step"), nullptr);
    EXPECT_EQ(xml_path(note, ""), nullptr);
    EXPECT_EQ(xml_path(note, "missing/step"), nullptr);

    // The lookup chain that finds a compressed score inside its container file.
    const XmlElement container = parse(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<container>\n <rootfiles>\n"
        "  <rootfile full-path=\"score.xml\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
        " </rootfiles>\n</container>\n");
    const XmlElement* rootfile = xml_path(container, "rootfiles/rootfile");
    ASSERT_NE(rootfile, nullptr);
    EXPECT_EQ(xml_attribute(*rootfile, "full-path"), "score.xml");
}

TEST(XmlLookups, ChildNumberReadsDecimalNumbers) {
    struct Case { std::string_view text; double value; };
    // A number too large for a double becomes infinity and one too small becomes 0; neither counts
    // as unreadable. A zero stays 0 even when its exponent is itself too large to hold.
    const Case numbers[] = {
        {"3", 3}, {" 3 ", 3}, {"+2.5", 2.5}, {"-0.25", -0.25}, {"1.", 1}, {".5", 0.5},
        {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-1", 0.25}, {"007", 7}, {"0", 0},
        {"1e400", std::numeric_limits<double>::infinity()}, {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0}, {"0.0000e99999999999999999999", 0},
        {"inf", std::numeric_limits<double>::infinity()}, {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"INF", std::numeric_limits<double>::infinity()}, {"+iNfInItY", std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : numbers) {
        const XmlElement element = parse("<n><v>" + std::string(c.text) + "</v></n>");
        const auto value = xml_child_number(element, "v");
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // NaN is unequal to itself, so these inputs need isnan instead of a row in the table above.
    for (std::string_view text : {"nan", "NaN", "-nan", "+NAN"}) {
        const auto value = xml_child_number(parse("<n><v>" + std::string(text) + "</v></n>"), "v");
        ASSERT_TRUE(value) << text;
        EXPECT_TRUE(std::isnan(*value)) << text;
    }
    // The smallest positive double must survive and not be rounded to 0 or refused.
    const auto subnormal = xml_child_number(parse("<n><v>5e-324</v></n>"), "v");
    ASSERT_TRUE(subnormal);
    EXPECT_EQ(*subnormal, std::numeric_limits<double>::denorm_min());

    // The whole text must be one number: leftovers such as the x in "1x", a second sign, an
    // exponent without digits, hexadecimal and non-ASCII numerals are all refused.
    for (std::string_view text : {"", "x", "1x", "1 2", "--1", "+-1", "+", ".", "e5", "1e", "1e+", "0x10",
                                  "1,5", "nan(1)", "infinit", "in", "1.2.3", "\xC2\xBD", "\xD9\xA3"}) {
        EXPECT_EQ(xml_child_number(parse("<n><v>" + std::string(text) + "</v></n>"), "v"), std::nullopt)
            << text;
    }
    EXPECT_EQ(xml_child_number(parse("<n><w>1</w></n>"), "v"), std::nullopt);
    // The text of the child includes its own children's text.
    EXPECT_EQ(xml_child_number(parse("<n><v>1<x>5</x></v></n>"), "v"), 15);
}

}  // namespace
}  // namespace ortle::core
