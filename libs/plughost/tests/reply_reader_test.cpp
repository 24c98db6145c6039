#include "ortle/plughost/client/reply_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/write/writer.hpp"

namespace ortle::plughost {
namespace {

std::vector<std::string> replies_in(const std::vector<std::string>& pieces, std::size_t cap = max_reply_line_bytes) {
    ReplyLineReader reader(cap);
    std::vector<std::string> got;
    const ReplyLineReader::Take take = [&](json::Value&& value) {
        got.push_back(json::write_compact(value));
        return true;
    };
    for (const std::string& piece : pieces) EXPECT_TRUE(reader.feed(piece, take));
    EXPECT_TRUE(reader.finish(take));
    return got;
}

TEST(ReplyReader, FindsRepliesAnywhereInALineAcrossReads) {
    using V = std::vector<std::string>;
    EXPECT_EQ(replies_in({"\n\x01ORPH {\"ok\":true}\n"}), V{"{\"ok\":true}"});
    // Plug-in text before the prefix on the same line, and a reply split over reads.
    EXPECT_EQ(replies_in({"plugin says hi \x01OR", "PH {\"a\":1}\r\n", "noise\n"}), V{"{\"a\":1}"});
    // Anything after the one value, or no value, is no reply; a last line without 0x0A counts.
    EXPECT_EQ(replies_in({"\x01ORPH {} {}\n\x01ORPH \n\x01ORPH 7"}), V{"7"});
}

TEST(ReplyReader, ALineLongerThanTheCapIsDroppedWhole) {
    using V = std::vector<std::string>;
    const std::string long_reply = "\x01ORPH \"" + std::string(100, 'x') + "\"\n";
    EXPECT_EQ(replies_in({long_reply.substr(0, 50), long_reply.substr(50), "\x01ORPH 1\n"}, 64), V{"1"});
    EXPECT_EQ(replies_in({long_reply}, 200).size(), 1u);
}

TEST(ReplyReader, StopsWhenNobodyTakesReplies) {
    ReplyLineReader reader;
    int taken = 0;
    const ReplyLineReader::Take take = [&](json::Value&&) { return ++taken < 1; };
    EXPECT_FALSE(reader.feed(std::string("\x01ORPH 1\n\x01ORPH 2\n"), take));
    EXPECT_EQ(taken, 1);
}

}  // namespace
}  // namespace ortle::plughost
