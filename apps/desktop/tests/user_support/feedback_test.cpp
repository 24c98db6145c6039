// Feedback reports: the form's checks, the address rules, "form.json", the multipart upload
// against a loopback server (the body read back by python3's email parser), the outcomes and
// what each leaves of the report folder, and the queue: sending at once, passes over waiting
// reports, naming and the lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <map>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/folders.hpp"
#include "commands/support/feedback_commands.hpp"
#include "file_size_limit.hpp"
#include "loopback_server.hpp"
#include "ortle/json/record/io.hpp"
#include "programs.hpp"
#include "python_http_server.hpp"
#include "app/crash.hpp"
#include "support/feedback.hpp"
#include "temp_folder.hpp"
#include "test_certificate.hpp"
#include "test_program.hpp"
#include "zip_dump.hpp"
#include "text_file.hpp"

namespace ortle::desktop::feedback_test {
namespace {

namespace fs = std::filesystem;
using net::testing::LoopbackServer;
using net::testing::RecordedRequest;
using HostReply = net::testing::Reply;

// Folds the outcome into one line with a leading word, so a table can compare kind, delay and
// message at once. A wait of 30 seconds reads "wait 30 " and then the message. Tests cut the first
// eight characters, "refused ", to get the bare reason, so that prefix must keep its length.
std::string describe(const UploadOutcome& outcome) {
    if (const auto* s = std::get_if<UploadSent>(&outcome)) return "sent " + s->id;
    if (const auto* r = std::get_if<UploadRefused>(&outcome)) return "refused " + r->message;
    if (const auto* w = std::get_if<UploadWait>(&outcome)) return "wait " + std::to_string(w->delay) + " " + w->message;
    return "unreachable " + std::get<UploadUnreachable>(outcome).message;
}

// The smallest form that passes the checks: a kind and a summary, with the other fields left at
// their defaults. Tests change one field at a time from here, and vary the summary to tell reports
// apart.
FeedbackForm good_form(std::string summary = "It stops") {
    FeedbackForm form;
    form.kind = "problem";
    form.summary = std::move(summary);
    return form;
}

// Generous limits for a loopback server, so a slow machine does not turn an expected answer into a
// timeout. The test that wants a timeout lowers the total itself.
FeedbackTransport quick_transport() {
    FeedbackTransport t;
    t.connect_timeout = std::chrono::milliseconds(5000);
    t.total_timeout = std::chrono::milliseconds(20000);
    return t;
}

// A report folder with its form (and attachments when given).
fs::path report_folder(const fs::path& at, const FeedbackForm& form, std::uint64_t not_before = 0,
                       const std::string* zip = nullptr) {
    // The folder has to exist first, because write_queued_form fails on a missing folder instead
    // of creating it.
    fs::create_directories(at);
    EXPECT_TRUE(write_queued_form(at, QueuedForm{form, not_before}));
    if (zip) testing::write_text_file(at / "report.zip", *zip);
    return at;
}

// ---- the form and its records

TEST(FeedbackForm, TheChecksComeInOrder) {
    struct Case {
        FeedbackForm form;
        const char* sentence;  // nullptr: passes
    };
    // Each alpha is one character but two bytes in UTF-8, so this text is 200 characters and 400
    // bytes. A check that counted bytes would refuse it.
    std::string alpha200;
    for (int i = 0; i < 200; ++i) alpha200 += "\u03b1";
    const std::string long_text(10'000, 'x');
    auto with = [](auto change) {
        FeedbackForm f = good_form();
        change(f);
        return f;
    };
    // The limits are measured differently by field. Summary and contact are trimmed before
    // counting, so 200 characters with spaces around them pass. Details and steps count as typed,
    // so 10,000 characters plus one space or newline are 10,001 and fail. The case with both kind
    // and summary empty expects the kind sentence, which fixes the order of those two checks. Kind
    // and severity match by exact letter case.
    const Case cases[] = {
        {good_form(), nullptr},
        {with([](FeedbackForm& f) { f.kind = "Problem"; }), "Choose what kind of feedback this is."},
        {with([](FeedbackForm& f) { f.kind = ""; f.summary = ""; }), "Choose what kind of feedback this is."},
        {with([](FeedbackForm& f) { f.summary = " \t\u3000 "; }), "Write a one-line summary."},
        {with([&](FeedbackForm& f) { f.summary = "  " + alpha200 + "  "; }), nullptr},
        {with([&](FeedbackForm& f) { f.summary = alpha200 + "b"; }),
         "The summary is over 200 characters; put the rest in What happened."},
        {with([&](FeedbackForm& f) { f.details = long_text; }), nullptr},
        {with([&](FeedbackForm& f) { f.details = " " + long_text; }),
         "What happened and What were you doing are 10,000 characters at most."},
        {with([&](FeedbackForm& f) { f.steps = long_text + "\n"; }),
         "What happened and What were you doing are 10,000 characters at most."},
        {with([](FeedbackForm& f) { f.severity = "minor"; }), nullptr},
        {with([](FeedbackForm& f) { f.severity = "blocker"; }), nullptr},
        {with([](FeedbackForm& f) { f.severity = "Minor"; }), "How bad is it: blocks me, annoying or minor."},
        {with([&](FeedbackForm& f) { f.contact = "   " + alpha200 + "\n"; }), nullptr},
        {with([&](FeedbackForm& f) { f.contact = alpha200 + "@"; }), "The contact is 200 characters at most."},
    };
    for (const Case& c : cases) {
        auto checked = check_feedback_form(c.form);
        // The streamed text is evaluated only when the expectation fails, so error() is not called
        // on a form that passed.
        if (!c.sentence) EXPECT_TRUE(checked) << c.form.summary.size() << " " << checked.error();
        else {
            ASSERT_FALSE(checked) << c.sentence;
            EXPECT_EQ(checked.error(), c.sentence);
        }
    }
}

TEST(FeedbackForm, TheAddressComesFromTheVariableUnlessBlank) {
    const std::string built_in(built_in_feedback_url());
    EXPECT_TRUE(built_in.starts_with("https://") && built_in.ends_with("/api/feedback")) << built_in;
    EXPECT_EQ(feedback_url(Environment::of({})), built_in);
    // A value that is blank, empty or not valid UTF-8 falls back to the built-in address. Other
    // text is returned exactly as given, even with a leading space; it is feedback_address_allowed
    // that turns such an address down.
    EXPECT_EQ(feedback_url(Environment::of({{"TUNVALE_FEEDBACK_URL", " \t "}})), built_in);
    EXPECT_EQ(feedback_url(Environment::of({{"TUNVALE_FEEDBACK_URL", ""}})), built_in);
    EXPECT_EQ(feedback_url(Environment::of({{"TUNVALE_FEEDBACK_URL", "\xff"}})), built_in);
    EXPECT_EQ(feedback_url(Environment::of({{"TUNVALE_FEEDBACK_URL", " https://x/api"}})), " https://x/api");

    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://feedback.example/api", true}, {"http://localhost:8080/api/feedback", true},
        {"http://127.0.0.1", true},              {"http://localhost/", true},
        {"http://LOCALHOST:80/", false},         {"http://localhost.example.com/", false},
        {"HTTP://localhost/", false},            {"HTTPS://feedback.example/", false},
        {"http://127.0.0.2/", false},            {"http://example.com/", false},
        {" https://x/", false},                  {"ftp://localhost/", false},
        {"http:/", false},                       {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(feedback_address_allowed(c.address), c.allowed) << c.address;
}

TEST(FeedbackForm, QueuedFormsReadByTheirRules) {
    struct Case {
        const char* text;
        bool ok;
        QueuedForm form;
    };
    FeedbackForm idea;
    idea.kind = "idea";
    idea.summary = "s";
    // Missing fields take their defaults and unknown ones are ignored, but a known field given
    // twice is an error. The array form lists the same values by position, form first and then
    // notBefore. 18446744073709551616 is one more than a 64-bit unsigned number can hold, so it
    // fails rather than wrapping to 0. After the value only white space may follow.
    const Case cases[] = {
        {"{}", true, {}},
        {R"({"notBefore":5,"version":2,"extra":{"a":[1]}})", true, {FeedbackForm{}, 5}},
        {R"({"form":{"kind":"idea","summary":"s","other":1}})", true, {idea, 0}},
        {R"([["idea","s"],7])", true, {idea, 7}},
        {R"([])", true, {}},
        {" {}\n\t", true, {}},
        {R"({"notBefore":1,"notBefore":2})", false, {}},
        {R"({"form":{},"form":{}})", false, {}},
        {R"({"form":{"kind":"a","kind":"b"}})", false, {}},
        {R"({"notBefore":-1})", false, {}},
        {R"({"notBefore":1.5})", false, {}},
        {R"({"notBefore":18446744073709551616})", false, {}},
        {R"({"form":{"consentFiles":"yes"}})", false, {}},
        {R"({"form":{"summary":null}})", false, {}},
        {R"({} {})", false, {}},
        {R"({}x)", false, {}},
        {R"("form")", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        auto read = read_queued_form(c.text);
        EXPECT_EQ(read.has_value(), c.ok) << c.text << (read ? "" : ": " + read.error());
        // The form is compared only when both sides agree that the text is readable; a
        // disagreement has been reported just above.
        if (read && c.ok) {
            EXPECT_EQ(*read, c.form) << c.text;
        }
    }
    auto twice = read_queued_form(R"({"notBefore":1,"notBefore":2})");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("duplicate field `notBefore`"), std::string::npos) << twice.error();

    base::testing::TempFolder temp("queued_form");
    // The spaces around the summary must come back unchanged in the file below: the stored form
    // keeps what was typed, and trimming happens when the upload body is built.
    FeedbackForm form = good_form(" It stops ");
    form.consent_files = true;
    ASSERT_TRUE(write_queued_form(temp.path, QueuedForm{form, 42}));
    // Compares the whole text, which fixes the field order, the two-space indent, the written-out
    // empty fields and the absence of a final newline.
    EXPECT_EQ(testing::read_text_file(temp.path / "form.json"),
              "{\n  \"form\": {\n    \"kind\": \"problem\",\n    \"summary\": \" It stops \",\n    \"details\": \"\",\n"
              "    \"steps\": \"\",\n    \"severity\": \"\",\n    \"contact\": \"\",\n    \"consentFiles\": true\n  },\n"
              "  \"notBefore\": 42\n}");
    EXPECT_FALSE(fs::exists(temp.path / "form.json.part"));
    // The folder "gone" does not exist, and the writer reports that instead of creating it.
    auto missing = write_queued_form(temp.path / "gone", QueuedForm{});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Could not save the report on this computer: No such file or directory"))
        << missing.error();
}

TEST(FeedbackForm, RetryAfterTakesPlusAndDigitsOnly) {
    struct Case {
        const char* value;  // nullptr: no header
        std::uint64_t delay;
    };
    // A value counts when, after outer spaces are cut, it is digits with at most one plus in front
    // and fits in 64 bits. All else, including a date or no header, gives 60. A plain 0 is a valid
    // answer and stays 0, and the largest 64-bit number is taken as it is, while one more falls
    // back to 60.
    const Case cases[] = {
        {nullptr, 60},  {"120", 120}, {"+15", 15},   {" 7 ", 7},  {"0", 0},    {"", 60},
        {"+", 60},      {"-", 60},    {"-5", 60},    {"1.5", 60}, {"12a", 60}, {"Wed, 21 Oct 2026 07:28:00 GMT", 60},
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 60}, {"++1", 60},
    };
    for (const Case& c : cases) {
        const std::string value = c.value ? c.value : "";
        // A null pointer stands for a missing header and an empty string for a present but empty
        // one; both must give 60.
        EXPECT_EQ(retry_after_seconds(c.value ? &value : nullptr), c.delay) << (c.value ? c.value : "(none)");
    }
}

TEST(FeedbackForm, TheBodyIsTenFieldsAndTheFileInCrLfParts) {
    // Summary, details and contact carry outer white space here, and the expected parts below do
    // not, so trimming is shown for line breaks as well as spaces.
    FeedbackForm form = good_form(" Sum ");
    form.details = "\nD\n";
    form.severity = "minor";
    form.contact = " me ";
    // Holds a CR LF and a control byte, so the body has to carry the archive byte for byte.
    const std::string zip = "PK\r\n\x01";
    const auto field = [](const char* name, const char* value) {
        return std::string("--B\r\nContent-Disposition: form-data; name=\"") + name +
               "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + value + "\r\n";
    };
    // The order is part of the expectation. The empty steps field still gets its own part, and
    // consent is spelled out as "no" rather than left out.
    const std::string fields = field("kind", "problem") + field("summary", "Sum") + field("details", "D") +
                               field("steps", "") + field("severity", "minor") + field("contact", "me") +
                               field("app_version", "0.1.0") + field("os", "linux x86_64") +
                               field("consent_files", "no") + field("client", "tunvale-app");
    // Without an archive the file part is missing altogether, and the closing boundary follows the
    // last field directly.
    EXPECT_EQ(feedback_body("B", form, nullptr), fields + "--B--\r\n");
    EXPECT_EQ(feedback_body("B", form, &zip),
              fields +
                  "--B\r\nContent-Disposition: form-data; name=\"report\"; filename=\"report.zip\"\r\n"
                  "Content-Type: application/zip\r\n\r\nPK\r\n\x01\r\n--B--\r\n");
}

// ---- one upload

struct UploadRig {
    // Must stay above queue, whose initializer reads temp.path; members are built in the order
    // they are declared.
    base::testing::TempFolder temp{"feedback_upload"};
    LoopbackServer server;
    fs::path queue = temp.path / "queue";
    int made = 0;

    // The counter gives each report a new folder, r0, r1 and so on, so a folder or ".refused" copy
    // left by one case cannot affect the next.
    fs::path folder(const FeedbackForm& form = good_form(), const std::string* zip = nullptr) {
        return report_folder(queue / ("r" + std::to_string(made++)), form, 0, zip);
    }
    // Time is passed in as a fixed 1000 seconds, so a delayed report's new notBefore can be worked
    // out exactly.
    base::Result<UploadOutcome> post(const fs::path& at, std::uint64_t now = 1000) {
        return post_feedback(server.url("/api/feedback"), at, now, quick_transport());
    }
};

TEST(FeedbackUpload, EachAnswerGivesItsOutcomeAndFolderState) {
    UploadRig rig;
    // What the upload leaves on disk: no folder, a renamed folder with a reason, the same folder
    // with a later notBefore, or the folder with its notBefore still 0.
    enum class After { Gone, Refused, Delayed, Same };
    struct Case {
        HostReply reply;
        std::string outcome;
        After after;
    };
    // A well-formed acceptance padded with 70,000 characters. It is expected to count as not
    // understood, so the report stays queued even though the text says ok.
    const std::string big = R"({"ok":true,"id":"r-1","pad":")" + std::string(70'000, 'x') + "\"}";
    // For a 429, a whole, non-negative retryAfter in the body wins over the header: 30 beats 120.
    // With -5 or 2.5 the header is used, giving 120 and 15, and with neither the delay is 60. A
    // 4xx shows the body's error text when it can be read and a general sentence otherwise. A 503
    // ignores the body's text and leaves the report untouched for another try. A success status
    // alone is not enough: ok must be the JSON value true and an id must be there, though it may
    // be empty.
    const Case cases[] = {
        {{.status = 201, .body = R"({"ok":true,"id":"r-42"})"}, "sent r-42", After::Gone},
        {{.status = 200, .body = R"({"ok":true,"id":""})"}, "sent ", After::Gone},
        {{.status = 200, .body = R"({"ok":"true","id":"r"})"}, "unreachable " + std::string(kNotUnderstoodText),
         After::Same},
        {{.status = 200, .body = R"({"id":"r"})"}, "unreachable " + std::string(kNotUnderstoodText), After::Same},
        {{.status = 204, .body = ""}, "unreachable " + std::string(kNotUnderstoodText), After::Same},
        {{.status = 200, .body = big}, "unreachable " + std::string(kNotUnderstoodText), After::Same},
        {{.status = 413, .body = R"({"error":"Too big for us."})"}, "refused Too big for us.", After::Refused},
        {{.status = 413, .body = ""}, "refused " + std::string(kTooLargeText), After::Refused},
        {{.status = 429, .body = R"({"retryAfter":30})", .headers = {{"Retry-After", "120"}}},
         "wait 30 " + std::string(kServerBusyText), After::Delayed},
        {{.status = 429, .body = R"({"retryAfter":-5,"error":"Slow down."})", .headers = {{"Retry-After", "120"}}},
         "wait 120 Slow down.", After::Delayed},
        {{.status = 429, .body = R"({"retryAfter":2.5})", .headers = {{"Retry-After", "+15"}}},
         "wait 15 " + std::string(kServerBusyText), After::Delayed},
        {{.status = 429, .body = ""}, "wait 60 " + std::string(kServerBusyText), After::Delayed},
        {{.status = 503, .body = R"({"error":"Down for a bit."})"},
         "unreachable The feedback server is having trouble (503).", After::Same},
        {{.status = 400, .body = "", .content_type = ""}, "refused The feedback server refused the report (400).",
         After::Refused},
        {{.status = 403, .body = R"({"error":"Banned."})"}, "refused Banned.", After::Refused},
        {{.status = 404, .body = "\xff\xfe"}, "refused The feedback server refused the report (404).", After::Refused},
    };
    for (const Case& c : cases) {
        rig.server.answer("POST", "/api/feedback", c.reply);
        const fs::path at = rig.folder();
        auto outcome = rig.post(at);
        ASSERT_TRUE(outcome) << outcome.error();
        EXPECT_EQ(describe(*outcome), c.outcome) << c.reply.status << " " << c.reply.body.substr(0, 60);
        fs::path refused = at;
        // += adds the text without a path separator, so queue/r6 becomes its neighbour
        // queue/r6.refused and not something inside it.
        refused += ".refused";
        switch (c.after) {
            case After::Gone: EXPECT_FALSE(fs::exists(at)) << c.outcome; break;
            case After::Refused:
                EXPECT_FALSE(fs::exists(at));
                // Skips the eight characters of "refused ", leaving the message itself, which must
                // be the entire content of the file.
                EXPECT_EQ(testing::read_text_file(refused / "refused.txt"), c.outcome.substr(8)) << c.outcome;
                EXPECT_TRUE(fs::exists(refused / "form.json"));
                break;
            case After::Delayed: {
                auto queued = read_queued_form(testing::read_text_file(at / "form.json"));
                ASSERT_TRUE(queued);
                // With the time fixed at 1000, a delay of 30 is stored as 1030. The form beside it
                // must survive the rewrite unchanged.
                EXPECT_EQ(queued->not_before, 1000 + std::get<UploadWait>(*outcome).delay);
                EXPECT_EQ(queued->form, good_form());
                break;
            }
            case After::Same:
                // report_folder wrote 0, so any other value would mean the upload had put the
                // report off.
                EXPECT_EQ(read_queued_form(testing::read_text_file(at / "form.json"))->not_before, 0u);
                EXPECT_FALSE(fs::exists(refused));
                break;
        }
    }
}

TEST(FeedbackUpload, TheRequestIsOneMultipartPostParsedFieldByField) {
    UploadRig rig;
    // A parser that shares no code with the sender reads the request, so a mistake in
    // feedback_body cannot hide behind a matching one in the test.
    testing::PythonHttpServer server(200, R"({"ok":true,"id":"py-1"})");
    ASSERT_TRUE(server.running());
    FeedbackForm form = good_form("  Crash on save  ");
    form.details = "Line one\r\nLine two";
    form.steps = " Saving ";
    form.severity = "blocker";
    form.contact = "me@example.com";
    form.consent_files = true;
    // The length is given because the data contains a zero byte: 6 bytes up to the first line
    // break, 16 for the dashed text, 2 for the next break, then the zero and 0xff make 26. Built
    // from the pointer alone, the string would stop at 24. The dashed line looks like a boundary
    // and must not split the part.
    const std::string zip("PK\x03\x04\r\n--not a boundary\r\n\0\xff", 26);
    auto sent = post_feedback(server.url("/api/feedback"), rig.folder(form, &zip), 1000, quick_transport());
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(describe(*sent), "sent py-1");
    ASSERT_EQ(server.count(), 1u);
    const testing::PythonRequest r = server.request(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/api/feedback");
    // Only the Content-Type of our own beside the two every request has: no Expect, Accept or
    // User-Agent.
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers) names.push_back(name);
    // Compares names and order together, so an extra header added by the HTTP library fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Content-Type", "Content-Length"}));
    const std::string type = r.header("Content-Type").value_or("");
    const std::string prefix = "multipart/form-data; boundary=----tunvale";
    ASSERT_TRUE(type.starts_with(prefix)) << type;
    const std::string stamp = type.substr(prefix.size());
    const std::string pid = std::to_string(::getpid());
    // After the fixed prefix come digits only, with the process id at the end and at least 16
    // digits before it.
    EXPECT_TRUE(stamp.ends_with(pid) && stamp.size() > pid.size() + 15) << stamp;
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    // "multipart/form-data; boundary=" is 30 characters long, so the rest is the boundary itself,
    // including its own leading dashes. Rebuilding the body from it must give the received bytes
    // exactly.
    EXPECT_EQ(r.body, feedback_body(type.substr(30), form, &zip));

    // python3's email parser reads the same parts.
    const std::pair<const char*, std::string> fields[] = {
        {"kind", "problem"},      {"summary", "Crash on save"}, {"details", "Line one\r\nLine two"},
        {"steps", "Saving"},      {"severity", "blocker"},      {"contact", "me@example.com"},
        {"app_version", "0.1.0"}, {"os", "linux x86_64"},        {"consent_files", "yes"},
        {"client", "tunvale-app"}};
    // Ten text fields and the archive. Stopping here on another count keeps the indexing below
    // within range.
    ASSERT_EQ(r.parts.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(r.parts[i].name, fields[i].first);
        EXPECT_EQ(r.parts[i].filename, "");
        EXPECT_EQ(r.parts[i].content_type, "text/plain");
        // The line break inside the details survives, while the spaces around summary and steps
        // are gone.
        EXPECT_EQ(r.parts[i].content, fields[i].second) << fields[i].first;
    }
    EXPECT_EQ(r.parts[10].name, "report");
    EXPECT_EQ(r.parts[10].filename, "report.zip");
    EXPECT_EQ(r.parts[10].content_type, "application/zip");
    EXPECT_EQ(r.parts[10].content, zip);
}

TEST(FeedbackUpload, AFormOfOnlyNotBeforeGoesEmptyWithoutTheFileField) {
    UploadRig rig;
    testing::PythonHttpServer server(200, R"({"ok":true,"id":"py-2"})");
    ASSERT_TRUE(server.running());
    // Written by hand because the form is absent. It reads as a default form with an empty kind,
    // which check_feedback_form would refuse; the upload sends it all the same, so a queued report
    // is not held to the entry checks again.
    testing::write_text_file(rig.queue / "bare" / "form.json", R"({"notBefore":3})");
    auto sent = post_feedback(server.url("/api/feedback"), rig.queue / "bare", 1000, quick_transport());
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(describe(*sent), "sent py-2");
    const auto parts = server.request(0).parts;
    // No report.zip lies in the folder, so there is no eleventh part.
    ASSERT_EQ(parts.size(), 10u);
    EXPECT_EQ(parts[0].name, "kind");
    EXPECT_EQ(parts[0].content, "");
    EXPECT_EQ(parts[8].content, "no");
    EXPECT_EQ(parts[9].name, "client");
}

// Refused before anything is sent, the report is kept on disk under its ".refused" name.
void expect_kept_as_refused(const fs::path& at, const std::string& reason) {
    fs::path refused = at;
    refused += ".refused";
    EXPECT_FALSE(fs::exists(at));
    EXPECT_TRUE(fs::exists(refused / "form.json"));
    EXPECT_EQ(testing::read_text_file(refused / "refused.txt"), reason);
}

TEST(FeedbackUpload, AnAddressOffTheRuleOrTlsThatCannotBeSetUpRefusesTheReport) {
    UploadRig rig;
    // The server would accept a report, so an empty request list at the end proves that the
    // refusal came before sending and not from a failed connection.
    rig.server.answer("POST", "/api/feedback", {.status = 200, .body = R"({"ok":true,"id":"x"})"});
    // The first two point at the running server and differ from an allowed address just by letter
    // case. The others have a host that merely begins with localhost, a leading space and another
    // scheme.
    const std::vector<std::string> addresses = {
        rig.server.url("/api/feedback", "LOCALHOST"), "HTTP://127.0.0.1:" + std::to_string(rig.server.port()) + "/",
        "http://localhost.example.com/", " https://x/", "ftp://127.0.0.1/"};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const fs::path at = rig.folder();
        auto outcome = post_feedback(address, at, 1000, quick_transport());
        // A refusal is a normal outcome, not an error: the Result holds a value and the reason is
        // inside it.
        ASSERT_TRUE(outcome);
        EXPECT_EQ(describe(*outcome), "refused Feedback goes only over https.");
        expect_kept_as_refused(at, "Feedback goes only over https.");
    }
    EXPECT_TRUE(rig.server.requests().empty());

    // A trust store that cannot be loaded: TLS is never set up, so the report goes nowhere.
    const auto& certificate = net::testing::test_certificate();
    // The address cases have already run by this point, so a skip here leaves out the TLS part
    // alone.
    if (!certificate) GTEST_SKIP() << "no openssl: the TLS case was not run";
    LoopbackServer secure(certificate->server);
    secure.answer("POST", "/api/feedback", {.status = 200, .body = R"({"ok":true,"id":"tls-0"})"});
    FeedbackTransport broken = quick_transport();
    // Names a file that does not exist, so loading the trust store fails before any connection is
    // made.
    broken.tls.test_ca_file = rig.queue / "no such trust store.pem";
    const fs::path at = rig.folder();
    auto outcome = post_feedback(secure.url("/api/feedback", "localhost"), at, 1000, broken);
    ASSERT_TRUE(outcome);
    const std::string text = describe(*outcome);
    ASSERT_TRUE(text.starts_with("refused " + std::string(kNoSecureConnectionsText))) << text;
    // The text must be longer than the fixed sentence, since the cause is appended to it, and the
    // same full text must end up in refused.txt.
    EXPECT_GT(text.size(), ("refused " + std::string(kNoSecureConnectionsText)).size()) << "the error's text is kept";
    expect_kept_as_refused(at, text.substr(8));
    EXPECT_TRUE(secure.requests().empty());
}

TEST(FeedbackUpload, NoAnswerLeavesTheReportQueued) {
    UploadRig rig;

    // A closed port.
    net::testing::ClosedLoopbackPort closed;
    // A failed connection counts as unreachable, not refused, because a later try may succeed; the
    // folder therefore keeps its name.
    const fs::path at = rig.folder();
    auto refused = post_feedback("http://127.0.0.1:" + std::to_string(closed.port()) + "/api/feedback", at, 1000,
                                 quick_transport());
    ASSERT_TRUE(refused);
    EXPECT_TRUE(describe(*refused).starts_with("unreachable Could not reach the feedback server: ")) << describe(*refused);
    EXPECT_TRUE(fs::exists(at / "form.json"));

    // A slow answer past the whole request's limit.
    rig.server.answer("POST", "/slow", {.status = 200, .body = R"({"ok":true,"id":"x"})", .delay = std::chrono::seconds(5)});
    FeedbackTransport quick = quick_transport();
    // The server holds its answer for 5 seconds and the whole request may take 300 milliseconds,
    // so the limit passes first. The connection itself succeeds, which makes this a test of
    // total_timeout and not of connect_timeout.
    quick.total_timeout = std::chrono::milliseconds(300);
    const fs::path slow = rig.folder();
    auto late = post_feedback(rig.server.url("/slow"), slow, 1000, quick);
    ASSERT_TRUE(late);
    EXPECT_TRUE(describe(*late).starts_with("unreachable Could not reach the feedback server: ")) << describe(*late);
    EXPECT_TRUE(fs::exists(slow / "form.json"));

    // A TLS server whose certificate this computer does not trust.
    const auto& certificate = net::testing::test_certificate();
    if (!certificate) GTEST_SKIP() << "no openssl: the TLS cases were not run";
    LoopbackServer secure(certificate->server);
    secure.answer("POST", "/api/feedback", {.status = 200, .body = R"({"ok":true,"id":"tls-1"})"});
    const fs::path untrusted = rig.folder();
    // A certificate that is not trusted leaves the report queued, unlike a trust store that cannot
    // be loaded, which refuses it.
    auto distrusted = post_feedback(secure.url("/api/feedback", "localhost"), untrusted, 1000, quick_transport());
    ASSERT_TRUE(distrusted);
    EXPECT_TRUE(describe(*distrusted).starts_with("unreachable Could not reach the feedback server: "))
        << describe(*distrusted);
    EXPECT_TRUE(fs::exists(untrusted / "form.json"));

    // Trusted through the test's CA, it goes.
    FeedbackTransport trusted = quick_transport();
    // The CA file is the one thing changed from the attempt above, so the success that follows is
    // due to the trust and not to the address or server.
    trusted.tls.test_ca_file = certificate->ca_file;
    const fs::path over_tls = rig.folder();
    auto sent = post_feedback(secure.url("/api/feedback", "localhost"), over_tls, 1000, trusted);
    ASSERT_TRUE(sent);
    EXPECT_EQ(describe(*sent), "sent tls-1");
    EXPECT_FALSE(fs::exists(over_tls));
}

TEST(FeedbackUpload, BadFormsFailAndAHugeDelayWaitsForEver) {
    UploadRig rig;
    const fs::path damaged = rig.queue / "damaged";
    testing::write_text_file(damaged / "form.json", R"({"notBefore":1,"notBefore":2})");
    auto bad = rig.post(damaged);
    // A form that cannot be read is an error of the call and not an outcome: nothing is sent, as
    // the empty request list below confirms.
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("duplicate field `notBefore`"), std::string::npos) << bad.error();
    auto missing = rig.post(rig.queue / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(rig.server.requests().empty());

    // A delay that passes the largest time.
    testing::write_text_file(rig.queue / "bare" / "form.json", R"({"notBefore":3})");
    rig.server.answer("POST", "/api/feedback",
                      {.status = 429, .body = "", .headers = {{"Retry-After", "18446744073709551615"}}});
    // 100 plus the largest 64-bit number would wrap around to 99, a time already past, and the
    // report would be due again at once. The stored time must stop at the maximum instead.
    auto wait = rig.post(rig.queue / "bare", 100);
    ASSERT_TRUE(wait);
    EXPECT_EQ(describe(*wait), "wait 18446744073709551615 " + std::string(kServerBusyText));
    EXPECT_EQ(read_queued_form(testing::read_text_file(rig.queue / "bare" / "form.json"))->not_before,
              std::numeric_limits<std::uint64_t>::max());
}

// ---- the queue

struct QueueRig {
    // The order of these members matters: environment reads temp and the server's address, data is
    // found from environment, and queue lies under data.
    base::testing::TempFolder temp{"feedback_queue"};
    LoopbackServer server;
    // Both data locations point into the temporary folder, so the tests do not touch the queue of
    // the user who runs them.
    Environment environment = Environment::of({{"HOME", (temp.path / "home").string()},
                                               {"XDG_DATA_HOME", (temp.path / "data").string()},
                                               {"TUNVALE_FEEDBACK_URL", server.url("/api/feedback")}});
    fs::path data = *app_data_folder(environment);
    fs::path queue = data / "Feedback queue";
    // Kept as a member so that a test can lower the attachment limit between two sends.
    FeedbackSetup setup{quick_transport(), kAttachmentLimit};
    ReportInputs inputs{json::Value(json::Object{{"ready", true}}), std::nullopt, "2026-12-20T10:00:00Z"};

    base::Result<SendFeedbackReply> send(const FeedbackForm& form, bool attach = false,
                                         const BetaReport& report = {}) {
        return send_feedback_body(environment, inputs, form, report, attach, setup);
    }
    base::Result<QueuedSendReply> pass() { return send_queued_feedback_body(environment, setup); }
    // Answers the requests from now on with these replies in turn (500 after them).
    void answer_in_turn(std::vector<HostReply> replies) {
        // The handler is still called after this function has returned, so it holds the counter
        // through a shared pointer and the replies as a copy. fetch_add gives each request its own
        // index even if two arrive together.
        auto next = std::make_shared<std::atomic<std::size_t>>(0);
        server.route("POST", "/api/feedback", [replies, next](const RecordedRequest&) {
            const std::size_t i = next->fetch_add(1);
            return i < replies.size() ? replies[i] : HostReply{.status = 500};
        });
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        std::error_code error;
        // With the error code a missing queue folder gives an empty list instead of an exception.
        // The entries are sorted because directory iteration has no fixed order.
        for (const auto& e : fs::directory_iterator(queue, error)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(FeedbackQueue, AnAddressOffTheRuleRefusesTheReportAndKeepsIt) {
    QueueRig rig;
    // Only the address differs from the rig's own environment. The data folders stay the same, so
    // rig.queue still names the right place.
    rig.environment = Environment::of({{"HOME", (rig.temp.path / "home").string()},
                                       {"XDG_DATA_HOME", (rig.temp.path / "data").string()},
                                       {"TUNVALE_FEEDBACK_URL", "ftp://127.0.0.1/api/feedback"}});
    auto reply = rig.send(good_form("off the rule"));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, "refused");
    EXPECT_EQ(reply->message, "Feedback goes only over https.");
    // The refused report is kept on disk but no longer counts as queued.
    EXPECT_EQ(reply->queued, 0u);
    const auto names = rig.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].ends_with(".refused")) << names[0];
    EXPECT_EQ(testing::read_text_file(rig.queue / names[0] / "refused.txt"), "Feedback goes only over https.");
    EXPECT_TRUE(rig.server.requests().empty());
}

TEST(FeedbackQueue, SendingAtOnceRepliesByOutcome) {
    QueueRig rig;
    // One reply for each of the four sends below, in this order. Moving or adding a send shifts
    // the replies of those after it.
    rig.answer_in_turn({{.status = 200, .body = R"({"ok":true,"id":"ref-7"})"},
                        {.status = 429, .body = R"({"retryAfter":90})"},
                        {.status = 503},
                        {.status = 422, .body = R"({"error":"Not a report."})"}});
    auto sent = rig.send(good_form("sent"));
    ASSERT_TRUE(sent) << sent.error();
    // The compact text fixes the field order and shows that an absent delay is written as null and
    // not left out.
    EXPECT_EQ(json::write_compact(*sent),
              R"({"status":"sent","id":"ref-7","message":"Sent, thank you (reference ref-7).","retryAfter":null,)"
              R"("queued":0,"leftOut":[]})");
    EXPECT_TRUE(rig.names().empty());

    // The count in the reply includes the report that was just saved.
    auto busy = rig.send(good_form("busy"));
    ASSERT_TRUE(busy);
    EXPECT_EQ(json::write_compact(*busy),
              R"({"status":"queued","id":null,"message":"The feedback server is busy. Your report is saved on this )"
              R"(computer and will be sent in 90 seconds or later.","retryAfter":90,"queued":1,"leftOut":[]})");

    auto down = rig.send(good_form("down"));
    ASSERT_TRUE(down);
    EXPECT_EQ(down->status, "queued");
    EXPECT_EQ(down->retry_after, std::nullopt);
    EXPECT_EQ(down->queued, 2u);
    EXPECT_EQ(down->message,
              "The feedback server is having trouble (503). Your report is saved on this computer; Tunvale will send "
              "it when the server can be reached (or press Send queued reports).");

    // The "down" report is still waiting here and could be sent, yet the 422 goes to the new one:
    // sending posts its own report and leaves the others to a pass.
    auto refused = rig.send(good_form("refused"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, "refused");
    EXPECT_EQ(refused->message, "Not a report.");
    EXPECT_EQ(refused->queued, 2u);
    // Two waiting reports and the refused one. The refused report was made last and is expected to
    // sort last.
    ASSERT_EQ(rig.names().size(), 3u);
    EXPECT_TRUE(rig.names()[2].ends_with(".refused"));

    // The stored form keeps its texts as received.
    const auto queued = list_queued_reports(rig.queue);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(read_queued_form(testing::read_text_file(queued[0] / "form.json"))->form, good_form("busy"));

    // A "form.json" that cannot be written takes its report folder with it.
    {
        // The form's JSON is longer than 64 bytes, so the write fails part-way with the system's
        // "File too large". The inner block ends the limit before the rest of the test runs.
        testing::FileSizeLimit limit(64);
        auto unsaved = rig.send(good_form("unsaved"));
        ASSERT_FALSE(unsaved);
        EXPECT_EQ(unsaved.error(), "Could not save the report on this computer: File too large (os error 27)");
    }
    // The count has not moved, so the folder made for the unsaved report was taken away again.
    EXPECT_EQ(rig.names().size(), 3u);

    // A form that fails its check writes nothing.
    fs::remove_all(rig.queue);
    auto bad = rig.send(good_form(" "));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Write a one-line summary.");
    EXPECT_FALSE(fs::exists(rig.queue));
}

TEST(FeedbackQueue, AttachmentsGoAsReportZipWithinTheLimit) {
    QueueRig rig;
    // Nothing listens at the address, so each report that is saved stays queued and its archive
    // can be opened on disk.
    net::testing::ClosedLoopbackPort closed;
    rig.environment = Environment::of({{"HOME", (rig.temp.path / "home").string()},
                                       {"XDG_DATA_HOME", (rig.temp.path / "data").string()},
                                       {"TUNVALE_FEEDBACK_URL", "http://127.0.0.1:" + std::to_string(closed.port())}});
    BetaReport report;
    report.doing = "testing";
    // The song is asked for while none is open. That does not fail the send: the archive goes
    // without it and left_out says why.
    report.include_open_song = true;
    report.songs_consent = true;
    auto first = rig.send(good_form(), true, report);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->status, "queued");
    EXPECT_EQ(first->left_out, std::vector<std::string>{"No song was open."});
    EXPECT_EQ(first->queued, 1u);
    const auto queued = list_queued_reports(rig.queue);
    ASSERT_EQ(queued.size(), 1u);
    const auto entries = testing::dump_zip(queued[0] / "report.zip");
    EXPECT_EQ(testing::zip_names(entries), (std::vector<std::string>{"report.txt", "report.json"}));
    // The size is measured, not written down, so a change in the archive's content does not break
    // the limit checks. They rely on the same inputs giving an archive of the same size each time.
    const std::uint64_t size = fs::file_size(queued[0] / "report.zip");

    // The same attachments are exactly at a limit of their size, and one byte over a smaller one.
    rig.setup.attachment_limit = size;
    auto at_limit = rig.send(good_form(), true, report);
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(at_limit->queued, 2u);
    // The limit is inclusive: an archive of exactly size bytes passed above, and the same archive
    // fails once the limit is size minus 1.
    rig.setup.attachment_limit = size - 1;
    auto over = rig.send(good_form(), true, report);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(),
              "The attachments come to 0 MB; the limit is 50 MB. Untick some songs or recordings, or use Save report… "
              "and share the file another way.");
    // Still the two reports saved before, so the oversized one left no folder behind.
    EXPECT_EQ(rig.names().size(), 2u);

    // A report the writer refuses leaves no folder either.
    report.songs_consent = false;
    auto refused = rig.send(good_form(), true, report);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kSongsConsentText);
    EXPECT_EQ(rig.names().size(), 2u);
}

TEST(FeedbackQueue, APassGoesOnAfterRefusalsAndEndsOnWaitOrUnreachable) {
    QueueRig rig;
    // A pass over no queue succeeds with an empty message and, as checked below, does not create
    // the folder.
    EXPECT_EQ(json::write_compact(*rig.pass()), R"({"sent":[],"queued":0,"refused":0,"message":""})");
    auto info = feedback_info_body(rig.environment);
    ASSERT_TRUE(info);
    EXPECT_EQ(json::write_compact(*info), R"({"appVersion":"0.1.0","os":"linux x86_64","url":")" +
                                              rig.server.url("/api/feedback") + R"(","queued":0})");
    EXPECT_FALSE(fs::exists(rig.queue));

    // The refusal and the success let the pass go on, and the 502 ends it. The fourth reply is not
    // used, which is why three requests are expected for four reports.
    rig.answer_in_turn({{.status = 400},
                        {.status = 200, .body = R"({"ok":true,"id":"id-2"})"},
                        {.status = 502},
                        {.status = 200, .body = R"({"ok":true,"id":"id-4"})"}});
    // The names sort in the order of sending, so each report can be matched with its reply.
    report_folder(rig.queue / "1000-0", good_form("first"));
    report_folder(rig.queue / "1000-1", good_form("second"));
    report_folder(rig.queue / "1000-2", good_form("third"));
    report_folder(rig.queue / "1000-3", good_form("fourth"));
    fs::create_directories(rig.queue / "0999-0");  // no form.json: never sent
    report_folder(rig.queue / "0998-0.refused", good_form("fourth"));
    // Counts the four waiting reports; the folder without a form and the refused one are left out.
    EXPECT_EQ(feedback_info_body(rig.environment)->queued, 4u);

    auto reply = rig.pass();
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(json::write_compact(*reply),
              R"({"sent":["id-2"],"queued":2,"refused":1,"message":"The feedback server is having trouble (502)."})");
    EXPECT_EQ(rig.server.requests().size(), 3u);
    // The first report was renamed, the second was sent and removed, and the third and fourth keep
    // their names for a later pass.
    EXPECT_EQ(rig.names(), (std::vector<std::string>{"0998-0.refused", "0999-0", "1000-0.refused", "1000-2", "1000-3"}));

    // A 429 ends the pass at once and names the server's message and the delay.
    rig.server.clear_requests();
    // Replaces the old replies and their counter, so the next request gets this 429. It goes to
    // 1000-2, and 1000-3 is not tried after it.
    rig.answer_in_turn({{.status = 429, .body = R"({"error":"Later.","retryAfter":40})"}});
    auto waited = rig.pass();
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->message, "Later. Trying again in 40 seconds.");
    EXPECT_EQ(waited->queued, 2u);
    EXPECT_EQ(rig.server.requests().size(), 1u);

    // The waiting report is skipped while its time has not come; the one behind it still goes,
    // and the notice stays.
    rig.server.clear_requests();
    rig.answer_in_turn({{.status = 200, .body = R"({"ok":true,"id":"id-4"})"}});
    // The stored times are in seconds and the clock is in milliseconds, hence the division.
    const std::uint64_t now = unix_ms_now() / 1000;
    // Overwrites the time that the 429 left behind, so the remaining wait is known to be 90
    // seconds.
    ASSERT_TRUE(write_queued_form(rig.queue / "1000-2", QueuedForm{good_form("third"), now + 90}));
    auto skipped = rig.pass();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->sent, std::vector<std::string>{"id-4"});
    // The clock may move on by a second between the write and the pass, so 89 is accepted too.
    EXPECT_TRUE(skipped->message == "The feedback server asked Tunvale to wait; trying again in 90 seconds." ||
                skipped->message == "The feedback server asked Tunvale to wait; trying again in 89 seconds.")
        << skipped->message;
    EXPECT_EQ(skipped->queued, 1u);
    EXPECT_EQ(rig.server.requests().size(), 1u);

    // A damaged form is tried, fails with the reader's text and stays.
    testing::write_text_file(rig.queue / "1001-0" / "form.json", "{\"form\":");
    auto damaged = rig.pass();
    ASSERT_TRUE(damaged);
    EXPECT_FALSE(damaged->message.empty());
    EXPECT_NE(damaged->message.find("line 1 column"), std::string::npos) << damaged->message;
    // The waiting report and the damaged one: a form that cannot be read is neither renamed nor
    // removed.
    EXPECT_EQ(damaged->queued, 2u);
}

TEST(FeedbackQueue, NamesAvoidFoldersInUseAndTheLockOutlivesAFailedHolder) {
    base::testing::TempFolder temp("feedback_names");
    EXPECT_EQ(report_folder_name(temp.path, 5), "5-0");
    fs::create_directories(temp.path / "5-0");
    testing::write_text_file(temp.path / "5-1.refused", "a file of that name");
    fs::create_directories(temp.path / "5-2");
    // A number is taken if either the plain name or its ".refused" form exists, as a folder or a
    // file. 5-0, 5-1 and 5-2 are all in use that way, so the first free name is 5-3.
    EXPECT_EQ(report_folder_name(temp.path, 5), "5-3");
    EXPECT_EQ(report_folder_name(temp.path, 6), "6-0");
    // The refused name alone blocks 7-0. Were it handed out again, a second refusal would find its
    // new name in use.
    fs::create_directories(temp.path / "7-0.refused");
    EXPECT_EQ(report_folder_name(temp.path, 7), "7-1");

    // The guard is released as the exception leaves the block, so a holder that fails does not
    // block later passes.
    EXPECT_THROW(
        {
            auto held = feedback_lock().lock();
            throw std::runtime_error("failed part-way");
        },
        std::runtime_error);
    QueueRig rig;
    EXPECT_TRUE(rig.pass());
    // The guard returned here is a temporary and gives the lock back at the end of the statement.
    EXPECT_TRUE(feedback_lock().try_lock().has_value());
}

TEST(FeedbackQueue, TheCommandsAnswerThroughTheProgram) {
    testing::TestProgram t;
    // Outcome carries JSON text, so the expected message includes its own quotation marks. With no
    // data folder known, all three commands give this same answer.
    const Outcome no_folder{
        false, R"("The application data folder is not known: neither XDG_DATA_HOME nor HOME names one.")"};
    EXPECT_EQ(t.call("feedback_info"), no_folder);
    EXPECT_EQ(t.call("send_queued_feedback"), no_folder);
    EXPECT_EQ(t.call("send_feedback", R"({"form":{"kind":"idea","summary":"s"},"report":{},"attach":false})"),
              no_folder);
    // All three arguments are needed, and each decodes by its rules.
    EXPECT_FALSE(t.call("send_feedback", R"({"form":{},"attach":false})").ok);
    // The arguments are wrong and the data folder is unknown as well. An answer other than
    // no_folder shows that decoding comes first.
    EXPECT_NE(t.call("send_feedback", R"({"form":{"kind":1},"report":{},"attach":false})"), no_folder);
    EXPECT_NE(t.call("send_feedback", R"({"form":{},"report":{"rating":-1},"attach":false})"), no_folder);
}

}  // namespace
}  // namespace ortle::desktop::feedback_test
