/*
 * Tests both directions of the text protocol between a window's page and the program. Inbound,
 * read_page_message turns JSON into a command or shell operation, or refuses it with a sentence,
 * once version, secret, kind and name have been checked. Outbound, replies wrap text that is
 * already JSON, while events and the start script are JavaScript source in which data must stay
 * inside its string literal. The secret ties the two together: the start script hands it to the
 * page, and messages must bring it back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bridge/message.hpp"
#include "ortle/json/write/writer.hpp"

namespace bridge_message_test {

using namespace ortle::desktop::bridge;
namespace json = ortle::json;

namespace {
// The same 32 digits are written out in the raw strings below, so both must change together.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
}

// Key order does not matter, and absent args and holds read as an empty object and an empty list.
TEST(BridgeMessage, ReadsCommandsAndShellOperations) {
    auto command = read_page_message(
        R"({"v":1,"token":"0123456789abcdef0123456789abcdef","kind":"command","name":"open_url","args":{"url":"x"}})",
        kToken);
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(command->kind, MessageKind::Command);
    EXPECT_EQ(command->name, "open_url");
    EXPECT_EQ(json::write_compact(command->args), R"({"url":"x"})");

    auto shell = read_page_message(
        R"({"name":"window.show","kind":"shell","token":"0123456789abcdef0123456789abcdef","v":1})", kToken);
    ASSERT_TRUE(shell) << shell.error();
    EXPECT_EQ(shell->kind, MessageKind::Shell);
    EXPECT_EQ(json::write_compact(shell->args), "{}");
    EXPECT_TRUE(shell->holds.empty());

    // The keys of the texts a page holds, sorted and each once.
    auto holding = read_page_message(
        R"({"v":1,"token":"0123456789abcdef0123456789abcdef","kind":"command","name":"edit","args":{},"holds":[9,2,9,18446744073709551615]})",
        kToken);
    ASSERT_TRUE(holding) << holding.error();
    // The largest key is 2^64 - 1. It must survive exactly, which a detour through a double would
    // not allow.
    EXPECT_EQ(holding->holds, (std::vector<std::uint64_t>{2, 9, 18446744073709551615u}));
}

// Each row breaks one rule and keeps the rest valid, so the sentence shows which check refused it.
// The secret is tried absent, empty, with a changed last digit and one digit too long; version "1"
// as a string is not version 1.
TEST(BridgeMessage, RefusesMessagesThatCannotBeTaken) {
    struct Case {
        std::string text;
        std::string sentence;
    };
    const std::string t = std::string(kToken);
    const Case cases[] = {
        {"not json", "The message is not JSON: "},
        {"[]", "The message is not a JSON object."},
        {R"({"token":")" + t + R"(","kind":"command","name":"x"})", "The message is not of protocol version 1."},
        {R"({"v":2,"token":")" + t + R"(","kind":"command","name":"x"})", "The message is not of protocol version 1."},
        {R"({"v":"1","token":")" + t + R"(","kind":"command","name":"x"})", "The message is not of protocol version 1."},
        {R"({"v":1,"kind":"command","name":"x"})", "The message does not come from this window's page."},
        {R"({"v":1,"token":"0123456789abcdef0123456789abcdee","kind":"command","name":"x"})",
         "The message does not come from this window's page."},
        {R"({"v":1,"token":")" + t + R"(0","kind":"command","name":"x"})",
         "The message does not come from this window's page."},
        {R"({"v":1,"token":"","kind":"command","name":"x"})", "The message does not come from this window's page."},
        {R"({"v":1,"token":")" + t + R"(","kind":"eval","name":"x"})",
         "The message's kind is neither \"command\" nor \"shell\"."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command"})", "The message names no command or operation."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":7})", "The message names no command or operation."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":"x","args":{"n":1},"args":{"n":2}})",
         "The message gives \"args\" twice."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":"x","holds":{"1":2}})",
         "The message's held texts are not a list of at most 65536 keys."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":"x","holds":[1,-2]})",
         "The message's held texts are not a list of at most 65536 keys."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":"x","holds":[1.5]})",
         "The message's held texts are not a list of at most 65536 keys."},
        {R"({"v":1,"token":")" + t + R"(","kind":"command","name":"x","holds":[)" +
             [] {
                 std::string many;
                 // Builds 65537 keys, one above the limit. They are all 1, so the limit must apply
                 // to the list as sent, before repeats are dropped.
                 for (int i = 0; i < 65537; ++i) many += i ? ",1" : "1";
                 return many;
             }() + "]}",
         "The message's held texts are not a list of at most 65536 keys."},
    };
    for (const auto& c : cases) {
        auto read = read_page_message(c.text, kToken);
        ASSERT_FALSE(read) << c.text;
        // Only the beginning is compared, because the sentence for invalid JSON goes on with the
        // parser's own detail.
        EXPECT_EQ(read.error().substr(0, c.sentence.size()), c.sentence) << c.text;
    }
    // A page without a secret of its own can never match.
    EXPECT_FALSE(read_page_message(R"({"v":1,"token":"","kind":"command","name":"x"})", ""));
}

// A key given twice inside the arguments does not refuse the message, unlike a second "args" at
// the top level, which does.
TEST(BridgeMessage, NotesTheKeysItsArgumentsGiveTwice) {
    const std::string head = R"({"v":1,"token":")" + std::string(kToken) + R"(","kind":"command","name":"collab_receive",)";
    auto plain = read_page_message(head + R"("args":{"seq":1,"change":{"id":{"n":1}}}})", kToken);
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_TRUE(plain->repeated.empty());
    auto twice = read_page_message(head + R"("args":{"seq":1,"seq":2,"change":{"id":{"n":1,"n":2}}}})", kToken);
    ASSERT_TRUE(twice) << twice.error();
    // The value keeps the last of each; the repeats are noted for the command's decoding.
    EXPECT_EQ(json::write_compact(twice->args), R"({"change":{"id":{"n":2}},"seq":2})");
    // Each note pairs the top-level argument with the repeated key: n lies two levels down in
    // change, while seq is itself the argument. The list does not follow the text, where seq
    // repeats first.
    EXPECT_EQ(twice->repeated, (std::vector<json::RepeatedKey>{{"change", "n"}, {"seq", "seq"}}));
}

// The value is JSON text already and goes in as it is, so a string must arrive with its quotes.
TEST(BridgeMessage, RepliesWrapTheValue) {
    EXPECT_EQ(ok_reply("null"), R"({"ok":null})");
    EXPECT_EQ(err_reply(R"("No.")"), R"({"err":"No."})");
    // A value in pieces gives the same reply as its joined text.
    ortle::json::PiecedText pieces;
    // Pieces may be owned strings or shared ones, and need not be valid JSON one by one; only
    // their joined text must be.
    pieces.add(std::string(R"({"a":)"));
    pieces.add(std::make_shared<const std::string>("[1,2]"));
    pieces.add(std::string("}"));
    EXPECT_EQ(ok_reply(pieces), R"({"ok":{"a":[1,2]}})");
    // Hints go first, the value's bytes after them unchanged; without hints the plain reply.
    EXPECT_EQ(ok_reply(pieces, R"({"stamp":"s"})"), R"({"hints":{"stamp":"s"},"ok":{"a":[1,2]}})");
    EXPECT_EQ(ok_reply(pieces, ""), R"({"ok":{"a":[1,2]}})");
}

// A reply written into a reused buffer is the reply alone, whatever the buffer held before
// (longer, shorter, a hinted one), and the buffer keeps its storage.
TEST(BridgeMessage, AReplyWrittenIntoAReusedBufferIsTheReplyAlone) {
    ortle::json::PiecedText small(std::string("[1]"));
    ortle::json::PiecedText large(std::string(5000, ' ') + "0");
    const struct {
        const ortle::json::PiecedText* value;
        std::string_view hints;
    } cases[] = {{&large, R"({"stamp":"a"})"}, {&small, ""}, {&small, R"({"stamp":"b"})"}, {&large, ""}, {&small, ""}};
    std::string buffer;
    for (const auto& c : cases) {
        write_ok_reply(buffer, *c.value, c.hints);
        EXPECT_EQ(buffer, ok_reply(*c.value, c.hints)) << c.value->size() << c.hints;
        // The first case already grew the buffer beyond 5001 bytes, so this holds for the 3-byte
        // value only if the storage is kept.
        EXPECT_GE(buffer.capacity(), large.size());
    }
}

// Quotes, backslashes and line breaks are escaped so that the text cannot end its literal. U+2028
// and U+2029 are escaped too, since older JavaScript treats them as line ends inside a string. A
// byte that is not UTF-8 becomes the replacement character U+FFFD.
TEST(BridgeMessage, EventsAreStringLiteralsThatNoPayloadCanLeave) {
    struct Case {
        std::string text, literal;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {R"(");alert(1);(")", R"("\");alert(1);(\"")"},
        {"</script>", R"("</script>")"},
        {"line\nbreak\\", R"("line\nbreak\\")"},
        {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
    };
    for (const auto& c : cases) EXPECT_EQ(script_string(c.text), c.literal) << c.text;

    // The payload is JSON text passed as a string, hence the double escaping: a quote escaped once
    // in the JSON gets three backslashes in the script. The script first tests for the dispatcher,
    // so an event does nothing on a page that has not defined it. An absent label becomes null.
    EXPECT_EQ(event_script("open-file", R"("/a \"b\".kve")", std::nullopt),
              R"(window.__tunvaleDispatch && window.__tunvaleDispatch("open-file","\"/a \\\"b\\\".kve\"",null);)");
    EXPECT_EQ(event_script("shell:moved", R"({"x":1})", "main"),
              R"(window.__tunvaleDispatch && window.__tunvaleDispatch("shell:moved","{\"x\":1}","main");)");
}

TEST(BridgeMessage, TheStartScriptGivesTheLabelAndTheSecret) {
    // The object is frozen and the property is read-only, so plain assignment cannot alter the
    // label or the secret; it is also left out of enumeration. The automation field appears only
    // when the flag is set.
    EXPECT_EQ(start_script("main", "abc", false),
              R"(Object.defineProperty(window,"__tunvaleShell",{value:Object.freeze({version:1,label:"main",token:"abc"}),configurable:true,writable:false,enumerable:false});)");
    EXPECT_NE(start_script("mixer", "abc", true).find(",automation:true}"), std::string::npos);
}

// A secret is 32 lowercase hexadecimal digits. insert() reports false for a text already in the
// set, so any repeat among the 64 fails.
TEST(BridgeMessage, PageSecretsAreFreshHexadecimalTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string token = new_page_token();
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_TRUE(seen.insert(token).second);
    }
}

}  // namespace bridge_message_test
