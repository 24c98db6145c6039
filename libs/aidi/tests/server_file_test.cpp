/*
 * Table-driven checks of three stages a server address passes through: reading and writing the
 * JSON that stores it with a token, tidying what was typed, and deciding whether the token may be
 * sent there. Reading and tidying give either a value or an error text, so their tests check
 * success before touching the value. The token decision is a plain yes or no per URL.
 */
#include "ortle/aidi/server_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ortle::aidi {
namespace {

TEST(ServerFileReader, ReadsStrictlyAndAcceptsTheArrayForm) {
    struct Case {
        const char* text;
        // An empty token is still a successful read, so failure needs its own state here.
        std::optional<ServerFile> read;  // none: unreadable
    };
    const Case cases[] = {
        {R"({"url":"http://10.0.0.20:8650","token":""})", ServerFile{"http://10.0.0.20:8650", ""}},
        {R"({"token":"t","url":"https://a.example","extra":[1,{}]})", ServerFile{"https://a.example", "t"}},
        {R"(["http://h:1","tok"])", ServerFile{"http://h:1", "tok"}},
        {R"({"url":"http://h"})", std::nullopt},                           // token missing
        {R"({"url":8650,"token":""})", std::nullopt},                      // url a number
        {R"({"url":"http://h","token":null})", std::nullopt},              // token not a string
        {R"({"url":"http://h","token":"","url":"http://g"})", std::nullopt},  // a repeated key
        {R"(["http://h"])", std::nullopt},
        {"", std::nullopt},
        {R"({"url":"http://h","token":""} x)", std::nullopt},
    };
    for (const auto& c : cases) {
        // All rows share the same assertions, so the trace is what tells which input failed.
        SCOPED_TRACE(c.text);
        const auto read = read_server_file(c.text);
        if (c.read) {
            // ASSERT leaves the whole test, so a failed read is never dereferenced below; the
            // remaining rows then don't run.
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, *c.read);
        } else {
            EXPECT_FALSE(read);
        }
    }
    // The column counts from 1 and points at the closing quote of the second "url" key, which
    // spans columns 23 to 27. The error therefore arises before the repeated value is read.
    EXPECT_EQ(read_server_file(R"({"url":"a","token":"","url":"b"})").error(),
              "duplicate field `url` at line 1 column 27");
}

TEST(ServerFileText, IsPrettyWithAnEmptyTokenAndNoFinalLineBreak) {
    // The token key must be written even when empty, because the reader refuses an object without
    // it.
    EXPECT_EQ(server_file_text("http://10.0.0.20:8650"), "{\n  \"url\": \"http://10.0.0.20:8650\",\n  \"token\": \"\"\n}");
}

TEST(ServerAddress, IsTrimmedOfWhiteSpaceAndTrailingSlashesThenChecked) {
    struct Case {
        const char* url;
        const char* stored;  // nullptr: refused
    };
    const Case cases[] = {
        {"  http://10.0.0.20:8650///  ", "http://10.0.0.20:8650"},
        {"\u00a0\u3000https://render.example/api/\u2003", "https://render.example/api"},
        {"", ""},
        {"   ", ""},
        {"///", ""},
        {"HTTP://10.0.0.20:8650", nullptr},
        {"10.0.0.20:8650", nullptr},
        {"ftp://10.0.0.20", nullptr},
        {"http:/10.0.0.20", nullptr},
        {"http://", nullptr},  // its slashes go first, leaving "http:"
        {"https://", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto stored = normalise_server_address(c.url);
        if (c.stored) {
            ASSERT_TRUE(stored) << stored.error();
            EXPECT_EQ(*stored, c.stored);
        } else {
            ASSERT_FALSE(stored);
            EXPECT_EQ(stored.error(), "The server address starts with http:// (e.g. http://10.0.0.20:8650).");
        }
    }
}

TEST(ServerAddress, TokensGoOnlyOverHttpsOrToThisComputerOrTheLocalNetwork) {
    struct Case {
        const char* url;
        bool may;
    };
    const Case cases[] = {
        {"https://10.0.0.20:8650", true},
        {"https://render.example", true},
        // This computer.
        {"http://127.0.0.1:8650", true},
        {"http://127.1.2.3", true},
        {"http://LocalHost:80/x", true},
        {"http://[::1]:8650", true},
        {"http://user@127.0.0.1:1", true},
        // Private ranges, at their edges.
        {"http://10.0.0.20:8650", true},
        {"http://10.255.255.255/v1", true},
        {"http://172.16.0.1:8650", true},
        {"http://172.31.255.254", true},
        {"http://192.168.1.5:8650", true},
        {"http://[fd12:3456:789a::1]:8650", true},
        {"http://[fc00::1]", true},
        // Public addresses just outside them.
        {"http://172.15.255.255", false},
        {"http://172.32.0.1", false},
        {"http://192.169.0.1", false},
        {"http://11.0.0.1", false},
        {"http://8.8.8.8:8650", false},
        {"http://[2001:db8::1]", false},
        {"http://[fe80::1]", false},
        {"http://[::ffff:10.0.0.1]", false},
        // Names and other spellings of numbers are not taken on trust.
        {"http://render.example:8650", false},
        {"http://studio.local", false},
        {"http://10.0.0.20.evil.example", false},
        {"http://10.0.0.20@evil.example", false},
        {"http://evil.example#@10.0.0.20", false},
        {"http://10.1", false},
        {"http://0x0a.0.0.1", false},
        {"http://010.0.0.1", false},
        {"http://167772161", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://127.0.0.1@evil.example", false},
        {"http://localhost.example", false},
        {"http://[::2]", false},
        {"http://[::1", false},
        {"ftp://127.0.0.1", false},
        {"ftp://10.0.0.20", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(token_may_go_to(c.url), c.may);
    }
}

}  // namespace
}  // namespace ortle::aidi
