/*
 * Checks the XML tokenizer: the trees it builds, the messages it refuses input with, its limits on
 * depth, size and memory, and the decoding of character references. Most tests are tables run
 * through outcome, which turns a document into one string, either the tree as drawn by describe or
 * the error text. The memory tests build their input first and only then start an
 * AllocationCounter, so that the peak belongs to the tokenizer's work. The last test reads real
 * MusicXML files where the fixture folder is present.
 */
#include "ortle/core/xml/tokenizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "alloc_counter.hpp"
#include "fixtures.hpp"
#include "ortle/base/debug.hpp"

namespace ortle::core {
namespace {

// A compact picture of a tree: name[attr="v" …]{child, …} with texts quoted.
std::string describe(const XmlElement& element) {
    std::string out = element.name;
    if (!element.attributes.empty()) {
        out += '[';
        for (std::size_t i = 0; i < element.attributes.size(); ++i) {
            if (i) out += ' ';
            out += element.attributes[i].first + "=" + base::debug_str(element.attributes[i].second);
        }
        out += ']';
    }
    if (!element.children.empty()) {
        out += '{';
        for (std::size_t i = 0; i < element.children.size(); ++i) {
            if (i) out += ", ";
            const XmlNode& node = element.children[i];
            // A node is either a text or an element, so when text() is null element() must point
            // to something. The recursion is bounded because the tokenizer limits the nesting
            // depth.
            out += node.text() ? base::debug_str(*node.text()) : describe(*node.element());
        }
        out += '}';
    }
    return out;
}

// Errors get the prefix "error: ", so one string comparison covers both success and refusal.
std::string outcome(std::string_view text) {
    auto result = tokenize_xml(text);
    return result ? describe(*result) : "error: " + result.error();
}

TEST(XmlTokenizer, BuildsTheTree) {
    struct Case { std::string_view in, tree; };
    // Blank text between tags makes no node, but a CDATA section makes one even when it is empty
    // or blank. Text with content keeps its outer blanks. Only the first root element is returned;
    // later roots and text outside it are dropped.
    const Case cases[] = {
        {"<a/>", "a"},
        {"<a></a>", "a"},
        {"<a  b = 'v'  />", "a[b=\"v\"]"},
        {"<a title=\"x > y\">t</a>", "a[title=\"x > y\"]{\"t\"}"},
        {"<a x=\"1\"y='2' x=\"3\"/>", "a[x=\"1\" y=\"2\" x=\"3\"]"},  // no space needed; duplicates kept
        {"<a k=\"&lt;&amp;&#x41;\" e=\"\" w=\" a\tb \"/>", "a[k=\"<&A\" e=\"\" w=\" a\\tb \"]"},
        {"<a q='say \"hi\"' s=\"it's\"/>", "a[q=\"say \\\"hi\\\"\" s=\"it's\"]"},
        {"<a x y=\"1\"/>", "a[x y=\"1\"]"},                 // an attribute name is whatever precedes "="
        {"<a =\"1\"/>", "a[=\"1\"]"},
        {"<a x=\"/\"/>", "a[x=\"/\"]"},
        {"<a///>", "a"},                                    // all trailing slashes go
        {"<a/ ></a/>", "a/"},                               // not self-closing: "/" is part of the name
        {"<ns:a xmlns:ns=\"u\"><ns:b/></ns:a>", "ns:a[xmlns:ns=\"u\"]{ns:b}"},
        {"<A><a/></A >", "A{a}"},                           // names are case-sensitive; end names trimmed
        {"<r>  </r>", "r"},
        {"<r> x </r>", "r{\" x \"}"},
        {"<r>a<!-- c -->b</r>", "r{\"a\", \"b\"}"},
        {"<r>1 &lt; 2<b>x</b> tail </r>", "r{\"1 < 2\", b{\"x\"}, \" tail \"}"},
        {"<r><![CDATA[ <b>&amp; ]]></r>", "r{\" <b>&amp; \"}"},
        {"<r><![CDATA[]]><![CDATA[  ]]></r>", "r{\"\", \"  \"}"},
        {"<r>&#x41;&#65;&bogus;&#xD800;</r>", "r{\"AA&bogus;&#xD800;\"}"},
        {"<!DOCTYPE x [ <!ENTITY e \"v\"> ]><r/>", "r"},
        {"<!DOCTYPE x SYSTEM \"http://example.invalid/x.dtd\"><r>&e;</r>", "r{\"&e;\"}"},
        {"<?xml version=\"1.0\"?>\n<!-- hi -->\n<r/>\n<!-- bye -->\n", "r"},
        {"<?pi a > b ?><r/>", "r"},
        {"<?><r/>", "r"},
        {"<!--><r/>", "r"},
        {"<!ELEMENT r ANY><r/>", "r"},
        {"<a/><b/>", "a"},
        {"text before <a/> and after", "a"},
        {"<a/><b>dropped</b><c></c>", "a"},
        {"\t<r>\n  <v>1</v>\n</r>\r\n", "r{v{\"1\"}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.in), c.tree) << c.in;
}

TEST(XmlTokenizer, RefusesBadMarkupWithItsPosition) {
    struct Case { std::string_view in, error; };
    // The byte given is the offset of the "<" that opens the faulty tag, even when the fault lies
    // in one of its attributes. In the case where a closes b, the end tag starts after two tags of
    // three bytes, hence byte 6. A ">" inside quotes does not end a tag, so an open quote leaves
    // the whole tag unclosed. A missing root and an element still open at the end have no
    // position.
    const Case cases[] = {
        {"", "Not valid XML (no root element)."},
        {"  \n ", "Not valid XML (no root element)."},
        {"<?xml version=\"1.0\"?><!-- only a comment -->\n", "Not valid XML (no root element)."},
        {"just text", "Not valid XML (no root element)."},
        {"<a>", "Not valid XML (<a> is never closed)."},
        {"<a/ >", "Not valid XML (<a/> is never closed)."},
        {"<a><b>", "Not valid XML (<b> is never closed)."},
        {"<a><b></a>", "Not valid XML (</a> closes <b> near byte 6)."},
        {"<a></A>", "Not valid XML (</A> closes <a> near byte 3)."},
        {"<a/></a>", "Not valid XML (an extra end tag near byte 4)."},
        {"</a>", "Not valid XML (an extra end tag near byte 0)."},
        {"<a x=1/>", "Not valid XML (an unquoted attribute near byte 0)."},
        {"<r><a x>", "Not valid XML (an attribute without a value near byte 3)."},
        {"<a x=>", "Not valid XML (an attribute without a value near byte 0)."},
        {"<a x= />", "Not valid XML (an attribute without a value near byte 0)."},
        {"<a x=\"1\" y>", "Not valid XML (an attribute without a value near byte 0)."},
        {"<a \"x='v\">", "Not valid XML (an unclosed attribute near byte 0)."},
        {"<", "Not valid XML (an unclosed tag near byte 0)."},
        {"<r>x<", "Not valid XML (an unclosed tag near byte 4)."},
        {"<r><a", "Not valid XML (an unclosed tag near byte 3)."},
        {"<r><a x=\"1>\"", "Not valid XML (an unclosed tag near byte 3)."},
        {"<r><a x=\">", "Not valid XML (an unclosed tag near byte 3)."},
        {"<r><!-- x --", "Not valid XML (an unclosed comment near byte 3)."},
        {"<r><![CDATA[x]]", "Not valid XML (an unclosed CDATA section near byte 3)."},
        {"<?xml version=\"1.0\"", "Not valid XML (an unclosed declaration near byte 0)."},
        {"<!DOCTYPE x [ <!ENTITY e \"v\"> ", "Not valid XML (an unclosed DOCTYPE near byte 0)."},
        {"<!", "Not valid XML (an unclosed DOCTYPE near byte 0)."},
        {"<r></r", "Not valid XML (an unclosed end tag near byte 3)."},
        {"<>", "Not valid XML (a tag without a name near byte 0)."},
        {"<r>< a/></r>", "Not valid XML (a tag without a name near byte 3)."},
        {"<r></>", "Not valid XML (</> closes <r> near byte 3)."},
        {"<a/><b><c></b>", "Not valid XML (</b> closes <c> near byte 10)."},  // faults after the root count
        {"<a/>x</y>", "Not valid XML (an extra end tag near byte 5)."},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.in), "error: " + std::string(c.error)) << c.in;
}

TEST(XmlTokenizer, EveryTruncationOfADocumentIsRefused) {
    // Contains each kind of markup once, and the root closes with the very last byte, so each
    // shorter prefix is incomplete, including the empty one.
    const std::string doc =
        "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"b\">]><!-- c -->"
        "<s v=\"1\" w='x&amp;y'><p><![CDATA[d]]>t&lt;<e/></p></s>";
    for (std::size_t n = 0; n < doc.size(); ++n) {
        auto result = tokenize_xml(std::string_view(doc).substr(0, n));
        // Stops here on an accepted prefix, since error() may only be read from a failed result.
        ASSERT_FALSE(result) << n;
        EXPECT_TRUE(result.error().starts_with("Not valid XML (")) << result.error();
    }
    EXPECT_EQ(outcome(doc), "s[v=\"1\" w=\"x&y\"]{p{\"d\", \"t<\", e}}");
}

TEST(XmlTokenizer, ReadsUtf8AndIgnoresTheEncodingDeclaration) {
    struct Case { std::string_view in, tree; };
    const Case cases[] = {
        // The declaration says Latin-1, but the text handed over is UTF-8 and is read as such.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xC3\xA9</t>", "t{\"caf\xC3\xA9\"}"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><t a=\"\xE9\x9B\x85\"/>", "t[a=\"\xE9\x9B\x85\"]"},
        {"<\xE6\x9B\xB2 n=\"1\"/>", "\xE6\x9B\xB2[n=\"1\"]"},
        // A no-break space (U+00A0) and an em space (U+2003) separate the name as a space would.
        {"<a\xC2\xA0x=\"1\"/>", "a[x=\"1\"]"},
        {"<a\xE2\x80\x83x=\"1\"\xE3\x80\x80/>", "a[x=\"1\"]"},
        // A zero-width space (U+200B) is not white space: it stays in the name.
        {"<a\xE2\x80\x8B/>", "a\xE2\x80\x8B"},
        // Text that is only Unicode white space makes no node.
        {"<r>\xE3\x80\x80\xC2\xA0</r>", "r"},
        {"<r>&#x1F3B8;&#169;</r>", "r{\"\xF0\x9F\x8E\xB8\xC2\xA9\"}"},
        // A byte-order mark left in front is top-level text and is dropped.
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", "r"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.in), c.tree) << c.in;
    // Bytes that are not UTF-8 pass through unchanged rather than failing.
    auto bad = tokenize_xml("<r\xFF a=\"\xFE\">\xC3</r\xFF>");
    // Invalid bytes are tried in the name, in an attribute value and in the text, where the last
    // is the first byte of a sequence that is never completed.
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->attributes.at(0).second, "\xFE");
    EXPECT_EQ(bad->name, "r\xFF");
    EXPECT_EQ(*bad->children.at(0).text(), "\xC3");
}

TEST(XmlTokenizer, ExpandsNoDeclaredEntities) {
    // The "billion laughs": every level would multiply the text tenfold if entities were expanded.
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    // Builds nine levels, each naming the one below ten times. Expanded, the last would stand for
    // a billion copies of "lol", about 3 GB.
    for (int i = 1; i <= 9; ++i) {
        doc += " <!ENTITY lol" + std::to_string(i) + " \"";
        // The lowest entity has no number, so level 1 refers to plain "lol".
        for (int j = 0; j < 10; ++j) doc += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        doc += "\">\n";
    }
    doc += "]>\n<lolz a=\"&lol9;\">&lol9;</lolz>";
    // The reference stays as written, both in the attribute and in the text.
    EXPECT_EQ(outcome(doc), "lolz[a=\"&lol9;\"]{\"&lol9;\"}");
    // An external entity is not fetched either.
    EXPECT_EQ(outcome("<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>"), "r{\"&x;\"}");
}

TEST(XmlTokenizer, BoundsTheNestingDepth) {
    // Wraps the innermost text in the given number of elements, so the depth excludes whatever the
    // innermost part adds.
    auto nested = [](std::size_t depth, std::string_view innermost) {
        std::string doc;
        for (std::size_t i = 0; i < depth; ++i) doc += "<e>";
        doc += innermost;
        for (std::size_t i = 0; i < depth; ++i) doc += "</e>";
        return doc;
    };
    auto deepest = tokenize_xml(nested(kXmlMaxDepth, "x"));
    ASSERT_TRUE(deepest);
    EXPECT_EQ(xml_text(*deepest), "x");
    // A self-closing element counts as a level too: inside 255 others it just fits, while inside
    // 256 it is refused below.
    EXPECT_TRUE(tokenize_xml(nested(kXmlMaxDepth - 1, "<f/>")));

    // Each start tag is three bytes long, so the first one too many, number 257, begins at 256 * 3
    // = 768.
    const std::string message = "Not valid XML (elements nested more than 256 deep near byte 768).";
    EXPECT_EQ(outcome(nested(kXmlMaxDepth + 1, "")), "error: " + message);
    EXPECT_EQ(outcome(nested(kXmlMaxDepth, "<f/>")), "error: " + message);
    // Far deeper input is refused the same way, without exhausting the stack.
    EXPECT_EQ(outcome(nested(1'000'000, "")), "error: " + message);
    std::string unclosed;
    // The tags are never closed, yet the message is still the one about depth: the limit stops the
    // reading long before the end of the text is reached.
    for (int i = 0; i < 1'000'000; ++i) unclosed += "<e>";
    EXPECT_EQ(outcome(unclosed), "error: " + message);
}

TEST(XmlTokenizer, BoundsTheTextAndItsItems) {
    // Blanks alone would otherwise be refused for having no root element, so this message shows
    // that the size is checked first.
    const std::string huge(kXmlMaxTextBytes + 1, ' ');
    EXPECT_EQ(outcome(huge), "error: The XML text is larger than 64 MiB.");

    // One tag with more attributes than the whole document may hold.
    std::string many = "<r";
    // Each attribute takes five characters, and the tag around them four.
    many.reserve(kXmlMaxItems * 5 + 8);
    // The attributes alone reach the limit of 3,000,000; the element that holds them is the one
    // item too many.
    for (std::size_t i = 0; i < kXmlMaxItems; ++i) many += " a=''";
    many += "/>";
    // Started after the input is complete, because the text of about 15 MB would otherwise hide
    // what the tokenizer takes.
    base::testing::AllocationCounter counter;
    const auto result = outcome(many);
    EXPECT_EQ(result, "error: Not valid XML (more than 3000000 elements, texts and attributes near byte 0).");
    // Nothing of the tree is made before the count is past its limit.
    EXPECT_LT(counter.peak_bytes(), 1u << 20);
}

namespace xml_tokenizer_test {

// `count` copies of `item` inside one root element.
std::string repeated(std::string_view item, std::size_t count) {
    std::string text = "<r>";
    // The 8 covers the seven characters of the root's two tags.
    text.reserve(item.size() * count + 8);
    for (std::size_t i = 0; i < count; ++i) text += item;
    return text + "</r>";
}

}  // namespace xml_tokenizer_test

TEST(XmlTokenizer, RefusesADocumentPastItsLimitsWithinLittleMemory) {
    const std::string too_large =
        "error: The XML text holds more elements, texts and attributes than can be read (they would take more "
        "than 192 MiB).";
    struct Case { const char* what; std::string text; std::string error; };
    // Both documents stay under 3,000,000 items, so it is the memory limit that refuses them. The
    // first needs 2,500,000 nodes of 88 bytes, 220 MB against a limit of about 201 MB. The second
    // has 1,900,000 nodes, about 167 MB, which would pass alone; the memory of the long texts has
    // to be counted as well.
    const Case cases[] = {
        // 10 MB of text; its tree would take 220 MB.
        {"empty elements", xml_tokenizer_test::repeated("<a/>", 2'500'000), too_large},
        // 22 MB; each element holds a text too long to be held inside its string.
        {"texts", xml_tokenizer_test::repeated("<a>0123456789abcdef</a>", 950'000), too_large},
    };
    for (const Case& c : cases) {
        base::testing::AllocationCounter counter;
        const std::string result = outcome(c.text);
        // Read before the checks below, so that allocations made by the test framework do not
        // count.
        const std::uint64_t peak = counter.peak_bytes();
        EXPECT_EQ(result, c.error) << c.what;
        // Next to nothing is made of a refused document (its elements' counts of children).
        EXPECT_LT(peak, std::uint64_t{24} << 20) << c.what;
    }
}

TEST(XmlTokenizer, TakesNoMoreThanItsTreeForAnAcceptedDocument) {
    // 300,000 elements that each hold a text: 600,000 nodes of 88 bytes, and a count of four
    // bytes for each element, with every list made once at its size.
    const std::string text = xml_tokenizer_test::repeated("<a>x</a>", 300'000);
    base::testing::AllocationCounter counter;
    const auto tree = tokenize_xml(text);
    const std::uint64_t peak = counter.peak_bytes();
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->children.size(), 300'000u);
    // 52.8 MB of nodes and 1.2 MB of counts make 54 MB. The tenth allowed on top is too little for
    // lists that grow by copying, since the old and the new list would then exist at the same
    // time. The one-letter texts fit inside their strings and take no memory of their own.
    const std::uint64_t nodes = 600'000 * sizeof(XmlNode) + 300'000 * 4;
    EXPECT_LT(peak, nodes + nodes / 10);
}

TEST(XmlUnescape, DecodesOnlyPredefinedAndCharacterReferences) {
    struct Case { std::string_view in, out; };
    // Decoding is a single pass, so an escaped ampersand followed by "lt;" yields the text of a
    // reference and not "<". Whatever cannot be decoded stays exactly as written: surrogates
    // (57343 is 0xDFFF), values above 0x10FFFF, names in the wrong case and numbers with a minus
    // or two signs. One plus sign is accepted. 4294967296 is 2 to the 32nd and must not wrap round
    // to 0.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
        {"&amp;lt;", "&lt;"},
        {"a & b; c", "a & b; c"},
        {"&#169;", "\xC2\xA9"},
        {"&#x41;&#X41;&#x0041;&#+65;&#x+41;", "AAAAA"},
        {"&#xa9;&#xA9;", "\xC2\xA9\xC2\xA9"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#x110000;&#xD800;&#xDFFF;&#57343;", "&#x110000;&#xD800;&#xDFFF;&#57343;"},
        {"&#4294967295;&#4294967296;&#x100000000;", "&#4294967295;&#4294967296;&#x100000000;"},
        {"&#;&#x;&#+;&#-65;&#++65;&#6 5;&#x4G;&#65x;", "&#;&#x;&#+;&#-65;&#++65;&#6 5;&#x4G;&#65x;"},
        {"&LT;&Amp;&;&unknown;", "&LT;&Amp;&;&unknown;"},
        {"&amp", "&amp"},
        {"x&", "x&"},
        {"&&amp;", "&&"},
        {"&lt&gt;", "&lt>"},         // "lt&gt" is not a name; scanning goes on after the first "&"
        {"&a&lt;b;", "&a<b;"},
        {"&#000000065;", "A"},
        {"\xC3\xA9&#xE9;", "\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_unescape(c.in), c.out) << c.in;
    // Kept out of the table because a string_view made from a literal ends at the first zero byte
    // and would compare as empty.
    EXPECT_EQ(xml_unescape("&#0;"), std::string(1, '\0'));
}

// Only the last ampersand begins a reference, and it decodes to an ampersand, so 200,000 remain.
// Searching for the semicolon to the end of the text from each of them would take about 20 billion
// steps.
TEST(XmlUnescape, ManyAmpersandsBeforeOneSemicolon) {
    std::string text(200'000, '&');
    text += "amp;";
    const std::string out = xml_unescape(text);
    EXPECT_EQ(out, std::string(200'000, '&'));
}

TEST(XmlTokenizer, ReadsTheMusicXmlFixtures) {
    const std::filesystem::path folder = base::testing::fixture("musicxml");
    SKIP_WITHOUT_FIXTURE(folder);
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto ext = entry.path().extension();
        // Other files in the folder are passed over and not counted.
        if (ext != ".xml" && ext != ".musicxml") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being read as the declaration of a function. The
        // file is opened in binary mode so that the tokenizer gets its bytes unchanged.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto root = tokenize_xml(text);
        ASSERT_TRUE(root) << entry.path() << ": " << root.error();
        EXPECT_TRUE(root->name == "score-partwise" || root->name == "score-timewise") << entry.path();
        ++read;
    }
    // Without this, a folder holding no matching file would pass with nothing read.
    EXPECT_GT(read, 0);
    std::ifstream in(folder / "chord-diagram.musicxml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto root = tokenize_xml(text);
    ASSERT_TRUE(root);
    // A title outside ASCII must come through the path lookup byte for byte.
    EXPECT_EQ(xml_path_text(*root, "work/work-title"), "\xE9\x9B\x85\xE4\xBF\x97\xE5\x85\xB1\xE8\xB5\x8F");
}

}  // namespace
}  // namespace ortle::core
