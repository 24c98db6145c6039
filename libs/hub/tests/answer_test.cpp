/*
 * Checks how answers and transport failures become JSON values or HubErrors, and how a HubError is
 * written as JSON. Most tests run a table of cases through one function and compare whole values,
 * so a change in a code, a sentence or a retry time shows up. Two body readers are covered, and
 * they part ways on bytes that are not UTF-8: read_json_answer replaces them, while read_json_body
 * reports a failed transfer.
 */
#include "ortle/hub/answer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/json/read/text_reader.hpp"

namespace ortle::hub {
namespace {

using Sent = base::Expected<RawResponse, TransportFailure>;

// Dereferences the result unchecked, so `text` must be valid JSON. The tests pass it literals.
json::Value parsed(std::string_view text) { return *json::parse_text(text); }

Sent answer(std::uint16_t status, std::string body, std::optional<std::uint64_t> retry = std::nullopt) {
    // The last member is the cut flag, so these answers count as complete.
    return RawResponse{retry, std::move(body), status, false};
}

// Builds the error expected for an answer that arrived with an error status. Leaving `fields` out
// means no field errors at all, which is not equal to an empty object; the tests below tell the
// two apart.
HubError http(std::uint16_t status, std::string code, std::string message,
              std::optional<json::Value> fields = std::nullopt, std::optional<std::uint64_t> retry = std::nullopt) {
    return HubError{"http", status, std::move(code), std::move(message), std::move(fields), retry};
}

TEST(ReadJsonAnswer, SuccessBodiesFailuresAndErrorAnswers) {
    struct Case {
        std::string name;
        Sent sent;
        HubResult<json::Value> expected;
    };
    // The caller chooses this sentence for a failure that is not a time-out. The transport's own
    // text, such as "Connection refused", does not appear in the result.
    const std::string offline = "Offline here.";
    // A 204 gives null even when bytes follow it, and so does a blank or empty body, while a lone
    // brace is malformed. The stray byte FF becomes U+FFFD, written EF BF BD in UTF-8. Its
    // literals are split in two because a "b" directly after "\xff" would be read as another hex
    // digit.
    const std::vector<Case> cases = {
        {"object", answer(200, R"({"a":[1,true]})"), parsed(R"({"a":[1,true]})")},
        {"204 with bytes", answer(204, "{\"a\":1}"), json::Value()},
        {"blanks", answer(200, " \n\t "), json::Value()},
        {"empty 201", answer(201, ""), json::Value()},
        {"lone brace", answer(200, "{"), base::unexpected(hub_error("malformed", "malformed", "The Hub sent something unreadable."))},
        {"invalid UTF-8 replaced", answer(200, "\"a\xff" "b\""), json::Value("a\xEF\xBF\xBD" "b")},
        {"timed out", base::unexpected(TransportFailure{true, "whatever"}),
         base::unexpected(hub_error("timeout", "timeout", "The Hub took too long to answer."))},
        {"other failure", base::unexpected(TransportFailure{false, "Connection refused"}),
         base::unexpected(hub_error("offline", "offline", offline))},
        {"404 empty", answer(404, ""), base::unexpected(http(404, "not_found", "That isn't on the Hub (any more)."))},
        {"302", answer(302, "moved"), base::unexpected(http(302, "error", "The Hub answered with an error (302)."))},
        {"429 header", answer(429, "", 30), base::unexpected(http(429, "rate_limited", "The Hub answered with an error (429).", std::nullopt, 30))},
    };
    for (const Case& c : cases) {
        auto got = read_json_answer(c.sent, offline);
        // Stops the test on a mismatch, because the comparisons below read the value or the error
        // from both sides and need both to hold the same kind.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) EXPECT_EQ(*got, *c.expected) << c.name;
        else EXPECT_EQ(got.error(), c.expected.error()) << c.name;
    }
}

TEST(ParseErrorBody, TheHubsOwnWordsElseThoseOfTheStatus) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::optional<std::uint64_t> header;
        HubError expected;
    };
    const json::Value fields = parsed(R"({"email":"Taken","name":"Too long"})");
    // Code and message fall back separately, and a blank one counts as none. Without a usable
    // code, 401, 404 and 429 have codes of their own and the other statuses here give "error".
    // Field errors count when they are an object: the array ["email"] is dropped, while {} is kept
    // as an empty object. Members outside "error" are ignored, as the 404 with a top-level code
    // shows.
    const std::vector<Case> cases = {
        {404, "", std::nullopt, http(404, "not_found", "That isn't on the Hub (any more).")},
        {500, "<html>oops</html>", std::nullopt, http(500, "error", "The Hub answered with an error (500).")},
        {401, "{}", std::nullopt, http(401, "session_required", "The Hub answered with an error (401).")},
        {429, "", std::nullopt, http(429, "rate_limited", "The Hub answered with an error (429).")},
        {422, R"({"error":{"code":"invalid","message":"Check the form.","fieldErrors":{"email":"Taken","name":"Too long"}}})",
         std::nullopt, http(422, "invalid", "Check the form.", fields)},
        {422, R"({"error":{"code":"invalid","message":"M","fieldErrors":["email"]}})", std::nullopt, http(422, "invalid", "M")},
        {422, R"({"error":{"fieldErrors":{}}})", std::nullopt,
         http(422, "error", "The Hub answered with an error (422).", json::Object{})},
        {400, R"({"error":{"code":7,"message":null}})", std::nullopt, http(400, "error", "The Hub answered with an error (400).")},
        {422, R"({"error":{"code":" ","message":""}})", std::nullopt, http(422, "error", "The Hub answered with an error (422).")},
        {400, R"({"error":"bad"})", std::nullopt, http(400, "error", "The Hub answered with an error (400).")},
        {404, R"({"code":"x","message":"not inside error"})", std::nullopt, http(404, "not_found", "That isn't on the Hub (any more).")},
        // The member wins over the header, a fraction or a negative number falls back to it.
        {429, R"({"error":{"retryAfterSeconds":5}})", 30, http(429, "rate_limited", "The Hub answered with an error (429).", std::nullopt, 5)},
        {429, R"({"error":{}})", 30, http(429, "rate_limited", "The Hub answered with an error (429).", std::nullopt, 30)},
        {429, R"({"error":{"retryAfterSeconds":2.5}})", 30, http(429, "rate_limited", "The Hub answered with an error (429).", std::nullopt, 30)},
        {429, R"({"error":{"retryAfterSeconds":-1}})", std::nullopt, http(429, "rate_limited", "The Hub answered with an error (429).")},
        {503, R"({"error":{"retryAfterSeconds":0}})", std::nullopt, http(503, "error", "The Hub answered with an error (503).", std::nullopt, 0)},
        // Bytes that are not UTF-8 count as no body at all.
        {400, "{\"error\":{\"code\":\"c\xff\"}}", std::nullopt, http(400, "error", "The Hub answered with an error (400).")},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error_body(c.status, c.body, c.header), c.expected) << c.body;
}

TEST(ReadRetryAfter, WholeSecondsOnly) {
    struct Case {
        std::string value;
        std::optional<std::uint64_t> seconds;
    };
    // Blanks around the number and a single plus are accepted. 18446744073709551615 is the largest
    // value of 64 bits; one more gives none instead of wrapping round to 0. The date form of the
    // header gives none as well.
    const std::vector<Case> cases = {
        {"30", 30},
        {"+5", 5},
        {"  120 \t", 120},
        {"0", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-5", std::nullopt},
        {"5s", std::nullopt},
        {"1.5", std::nullopt},
        {"++5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_retry_after(c.value), c.seconds) << c.value;
}

TEST(TransportFailures, TimedOutInAnyCaseIsATimeOut) {
    EXPECT_TRUE(says_timed_out("Operation TIMED OUT after 8000 ms"));
    EXPECT_TRUE(says_timed_out("timed out"));
    // Letter case is ignored, but the space is part of the phrase, so the hyphenated form doesn't
    // match.
    EXPECT_FALSE(says_timed_out("timed-out"));
    EXPECT_FALSE(says_timed_out("Connection refused"));
    // Either sign is enough for a time-out: the words in the text under kind Other, or the kind
    // TimedOut with a text that says nothing of it.
    EXPECT_EQ(check_response(net::Failure{net::FailureKind::Other, "Resolving TIMED OUT"}), timeout_error());
    EXPECT_EQ(check_response(net::Failure{net::FailureKind::TimedOut, "x"}), timeout_error());
    EXPECT_EQ(check_response(net::Failure{net::FailureKind::Other, "SSL certificate problem"}), offline_error());
}

TEST(CheckResponse, ReadsTheRetryHeaderAndAtMostOneMebibyteOfTheBody) {
    // The three parts come from different places: the message from the body, the code from the
    // status because the body has none, and the 7 seconds from the header.
    net::Response small{429, {{"Retry-After", "+7"}}, R"({"error":{"message":"Slow down."}})", false};
    EXPECT_EQ(check_response(small), http(429, "rate_limited", "Slow down.", std::nullopt, 7));
    // An error body past 1 MiB is read cut, so it is no JSON any more.
    const std::string message(std::size_t{1} << 20, 'm');
    net::Response big{400, {}, R"({"error":{"message":")" + message + "\"}}", false};
    EXPECT_EQ(check_response(big), http(400, "error", "The Hub answered with an error (400)."));
}

TEST(ReadJsonBody, InvalidUtf8IsAFailedTransfer) {
    struct Case {
        net::Response answer;
        HubResult<json::Value> expected;
    };
    // The first four cases end as they would in read_json_answer. In the last one, C3 opens a
    // two-byte character but a quote follows, so the text is not UTF-8 and the result is the
    // offline error, not the malformed one.
    const std::vector<Case> cases = {
        {{200, {}, R"({"a":1})", false}, parsed(R"({"a":1})")},
        {{204, {}, "junk", false}, json::Value()},
        {{200, {}, "  ", false}, json::Value()},
        {{200, {}, "[1,", false}, base::unexpected(malformed_error())},
        {{200, {}, "\"\xc3\"", false}, base::unexpected(offline_error())},
    };
    for (const Case& c : cases) {
        auto got = read_json_body(c.answer);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.answer.body;
        if (got) EXPECT_EQ(*got, *c.expected);
        else EXPECT_EQ(got.error(), c.expected.error());
    }
}

TEST(HubErrorJson, StatusIsNullAndTheOptionalKeysOnlyWhenPresent) {
    // This error was made without an HTTP answer, so the status is written as null and not left
    // out. The optional keys have no such placeholder: they are absent when they have no value.
    EXPECT_EQ(hub_error_json(hub_error("invalid", "invalid_request", "No such item.")),
              R"({"kind":"invalid","status":null,"code":"invalid_request","message":"No such item."})");
    EXPECT_EQ(hub_error_json(signed_out_error()),
              R"({"kind":"signedOut","status":null,"code":"session_required","message":"Sign in to the Hub to do that."})");
    // The field errors go in as b, a and come out as a, b, because object members are written in
    // key order. The error's own keys keep a fixed order, with the optional ones last.
    EXPECT_EQ(hub_error_json(http(422, "invalid", "M", parsed(R"({"b":"x","a":"y"})"), 9)),
              R"({"kind":"http","status":422,"code":"invalid","message":"M","fieldErrors":{"a":"y","b":"x"},"retryAfterSeconds":9})");
}

}  // namespace
}  // namespace ortle::hub
