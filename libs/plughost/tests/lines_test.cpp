/*
 * Pins the wire text of the plugin host protocol: how replies and requests are written, how a
 * reply is found in a line of output, and what counts as a refusal. Framing adds a marker that the
 * search then looks for, so a change to the marker must be made on both sides. The splitter is fed
 * raw bytes in pieces and keeps an unfinished line between calls, which makes the order of feed,
 * next and finish matter.
 */
#include "ortle/plughost/protocol/lines.hpp"

#include <gtest/gtest.h>

#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {
namespace {

TEST(Lines, ReplyLinesAreFramedCompactAndSorted) {
    const json::Value reply = json::Object{{"ok", false}, {"error", "Nothing is loaded."}};
    EXPECT_EQ(reply_line(reply), "\n\x01ORPH {\"error\":\"Nothing is loaded.\",\"ok\":false}\n");
    // The float 0.1f is widened to double before printing, hence 0.10000000149011612, while the
    // double 0.1 stays short.
    const json::Value numbers = json::Object{{"ok", true}, {"state", json::Object{{"gain", 0.1f}}}, {"b", 0.1}, {"a", 3}};
    EXPECT_EQ(reply_line(numbers), "\n\x01ORPH {\"a\":3,\"b\":0.1,\"ok\":true,\"state\":{\"gain\":0.10000000149011612}}\n");
    EXPECT_EQ(request_line(json::Object{{"sampleRate", 44100.0}, {"op", "load"}, {"kind", "fake"}}),
              "{\"kind\":\"fake\",\"op\":\"load\",\"sampleRate\":44100.0}\n");
}

TEST(Lines, TheDesktopFindsRepliesAfterPluginOutput) {
    struct Case {
        std::string line;
        std::string reply;  // compact, or empty for none
    };
    // Other text may precede the marker, but only white space may follow the JSON. With two
    // markers the first decides: what follows it is "1 \x01ORPH 2", not one JSON value, so there
    // is no reply. A bad byte before the marker is ignored; inside the JSON it becomes the
    // replacement character.
    const Case cases[] = {
        {"\x01ORPH {\"ok\":true}", "{\"ok\":true}"},
        {"plugin says hi\x01ORPH {\"build\":\"x\",\"ok\":true}", "{\"build\":\"x\",\"ok\":true}"},
        {"\x01ORPH {\"ok\":true}  \r", "{\"ok\":true}"},
        {"\x01ORPH {\"ok\":true} trailing", ""},
        {"\x01ORPH {\"ok\":", ""},
        {"ORPH {\"ok\":true}", ""},
        {"no reply here", ""},
        {"\xff\x01ORPH \"caf\xc3\xa9\"", "\"café\""},
        {"\x01ORPH \"\xff\"", "\"\xef\xbf\xbd\""},
        {"\x01ORPH 1 \x01ORPH 2", ""},
    };
    for (const Case& c : cases) {
        const auto reply = find_reply(c.line);
        if (c.reply.empty()) {
            EXPECT_FALSE(reply.has_value()) << c.line;
        } else {
            ASSERT_TRUE(reply.has_value()) << c.line;
            EXPECT_EQ(json::write_compact(*reply), c.reply);
        }
    }
}

TEST(Lines, ARefusalCarriesTheErrorOrTheHostsWord) {
    EXPECT_TRUE(reply_outcome(*json::parse_text(R"({"ok":true,"build":"b"})")));
    struct Case {
        std::string reply;
        std::string error;
    };
    // Success needs the boolean true: the string "true" is still a refusal. An error that is
    // absent or not a string gives the fixed sentence.
    const Case cases[] = {
        {R"({"ok":false,"error":"Nothing is loaded."})", "Nothing is loaded."},
        {R"({"ok":false})", "The plugin host refused."},
        {R"({"ok":false,"error":3})", "The plugin host refused."},
        {R"({"ok":"true","error":"x"})", "x"},
        {R"([1])", "The plugin host refused."},
    };
    for (const Case& c : cases) {
        const auto outcome = reply_outcome(*json::parse_text(c.reply));
        ASSERT_FALSE(outcome) << c.reply;
        EXPECT_EQ(outcome.error(), c.error);
    }
}

TEST(Lines, RequestLinesEndAtLineFeedsWithOneCarriageReturnRemoved) {
    LineSplitter lines;
    const std::string text = "a\r\nb\n\n c \r\r\nlast";
    // Four bytes end just after "b", so its line feed arrives only with the second piece.
    lines.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), 4));
    EXPECT_EQ(lines.next(), "a");
    EXPECT_EQ(lines.next(), std::nullopt) << "b has not ended yet";
    lines.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + 4, text.size() - 4));
    EXPECT_EQ(lines.next(), "b");
    EXPECT_EQ(lines.next(), "");
    EXPECT_EQ(lines.next(), " c \r");
    EXPECT_EQ(lines.next(), std::nullopt);
    EXPECT_EQ(lines.finish(), "last");
    EXPECT_EQ(lines.finish(), std::nullopt);
    LineSplitter ended;
    const std::string whole = "x\n";
    ended.feed(std::span(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
    // The line was never taken with next, so finish hands it out itself.
    EXPECT_EQ(ended.finish(), "x");
    EXPECT_EQ(ended.finish(), std::nullopt) << "a final line break makes no empty last line";
}

}  // namespace
}  // namespace ortle::plughost
