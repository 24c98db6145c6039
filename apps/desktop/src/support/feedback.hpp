#pragma once
// Feedback reports: the form and its checks, the report folder's "form.json" (a queued form with
// the earliest time to send it again), the feedback address, and the upload of one report folder
// as a multipart POST whose answer is sorted into one of four outcomes, each leaving the folder
// in its state: Sent deletes it, Refused keeps it as "{name}.refused" with "refused.txt", Wait
// rewrites "form.json" with a later "notBefore", Unreachable leaves it as it was.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/environment.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::desktop {

inline constexpr std::string_view kFeedbackUrlVariable = "TUNVALE_FEEDBACK_URL";
inline constexpr std::string_view kTooLargeText =
    "The report is too large for the server. Untick some songs or recordings and send again.";
inline constexpr std::string_view kServerBusyText = "The feedback server is busy.";
inline constexpr std::string_view kHttpsOnlyText = "Feedback goes only over https.";
inline constexpr std::string_view kNoSecureConnectionsText = "Secure connections aren't available: ";
inline constexpr std::string_view kNotUnderstoodText = "The feedback server gave an answer Tunvale didn't understand.";
inline constexpr std::size_t kFeedbackAnswerLimit = 65'536;
inline constexpr std::uint64_t kDefaultRetryAfter = 60;

struct FeedbackForm {
    std::string kind;
    std::string summary;
    std::string details;
    std::string steps;
    std::string severity;
    std::string contact;
    bool consent_files = false;
    friend bool operator==(const FeedbackForm&, const FeedbackForm&) = default;
};

inline auto describe_json(json::Tag<FeedbackForm>) {
    using F = FeedbackForm;
    return json::record<F>("FeedbackForm", json::field("kind", &F::kind), json::field("summary", &F::summary),
                           json::field("details", &F::details), json::field("steps", &F::steps),
                           json::field("severity", &F::severity), json::field("contact", &F::contact),
                           json::field("consentFiles", &F::consent_files))
        .all_defaulted();
}

// "form.json" of a report folder.
struct QueuedForm {
    FeedbackForm form;
    std::uint64_t not_before = 0;  // seconds since 1970; 0: at once
    friend bool operator==(const QueuedForm&, const QueuedForm&) = default;
};

inline auto describe_json(json::Tag<QueuedForm>) {
    using Q = QueuedForm;
    return json::record<Q>("Entry", json::field("form", &Q::form), json::field("notBefore", &Q::not_before))
        .all_defaulted();
}

// What one upload ends in.
struct UploadSent {
    std::string id;
};
struct UploadRefused {
    std::string message;
};
struct UploadWait {
    std::string message;
    std::uint64_t delay = 0;
};
struct UploadUnreachable {
    std::string message;
};
using UploadOutcome = std::variant<UploadSent, UploadRefused, UploadWait, UploadUnreachable>;

// How uploads go out: the program's limits, or a test's shorter ones and its own CA.
struct FeedbackTransport {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{180'000};
    net::TlsSetup tls;
};

// The first failed check's sentence.
base::Result<void> check_feedback_form(const FeedbackForm& form);

// The address the program was built with (a setting of the build, TUNVALE_FEEDBACK_DEFAULT_URL).
std::string_view built_in_feedback_url();

// TUNVALE_FEEDBACK_URL, untrimmed, when it is set, valid UTF-8 and not blank; else the built-in
// address.
std::string feedback_url(const Environment& environment);

// Whether the address may carry feedback: https, or plain http to exactly "127.0.0.1" or
// "localhost" (as written, any port and path).
bool feedback_address_allowed(std::string_view address);

// Writes "form.json" of `folder` through "form.json.part"; "Could not save the report on this
// computer: {}".
base::Result<void> write_queued_form(const std::filesystem::path& folder, const QueuedForm& queued);

// The bytes of a "form.json" as a queued form (also its array form); the JSON reader's text.
base::Result<QueuedForm> read_queued_form(std::string_view bytes);

// The delay a "Retry-After" value gives: "+"? digits fitting 64 bits, trimmed; else 60.
std::uint64_t retry_after_seconds(const std::string* header);

// The multipart body of the upload: the ten fields, then "report.zip" when given.
std::string feedback_body(std::string_view boundary, const FeedbackForm& form, const std::string* report_zip);

// Uploads the report in `folder` to `address` and applies the outcome to the folder. `now` is
// seconds since 1970. The caller holds the feedback lock.
base::Result<UploadOutcome> post_feedback(std::string_view address, const std::filesystem::path& folder,
                                          std::uint64_t now, const FeedbackTransport& transport = {});

}  // namespace ortle::desktop
