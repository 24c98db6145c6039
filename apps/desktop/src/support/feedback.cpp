/*
 * Checks a feedback form, keeps it as "form.json" in a folder of its own, and posts it with an
 * optional "report.zip" as a multipart request. post_feedback makes one delivery attempt for such
 * a folder, and sort_answer turns the server's reply into one of four outcomes. The outcome
 * decides what happens on disk: sent deletes the folder, refused renames it, wait rewrites the
 * form with a later time, and unreachable leaves it as it was for another attempt.
 */
#include "support/feedback.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include <utility>

#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/value/value.hpp"
#include "support/beta_report.hpp"
#include "support/diagnostics.hpp"

#ifndef TUNVALE_FEEDBACK_DEFAULT_URL
#define TUNVALE_FEEDBACK_DEFAULT_URL "https://feedback.tunvale.invalid/api/feedback"
#endif

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 5> kKinds = {"problem", "idea", "praise", "crash", "other"};
// The empty string is a valid choice, so the severity may be left unset.
constexpr std::array<std::string_view, 4> kSeverities = {"", "minor", "annoying", "blocker"};
// 4 × 2^20 = 4,194,304 bytes.
constexpr std::uint64_t kFormFileLimit = 4u << 20;
constexpr std::string_view kCouldNotSave = "Could not save the report on this computer: ";

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& values, std::string_view text) {
    return std::find(values.begin(), values.end(), text) != values.end();
}

// Limits count Unicode scalars and not bytes, so 200 letters "é" fit a limit of 200 although they
// take 400 bytes.
std::size_t scalars(std::string_view text) { return base::count_scalars(text); }

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

// What the answer's body says: the object, or none when it is cut, not UTF-8 or not a JSON object.
std::optional<json::Object> answer_object(const net::Response& response) {
    if (!base::is_valid_utf8(response.body)) return std::nullopt;
    auto value = json::read_text<json::Value>(response.body);
    if (!value || !value->as_object()) return std::nullopt;
    return std::move(*value->as_object());
}

// Null when there is no object, no such member, or a member that is not a string, so callers need
// one test for all three. The pointer is into `object` and lasts only as long as it does.
const std::string* string_member(const std::optional<json::Object>& object, std::string_view key) {
    if (!object) return nullptr;
    const json::Value* v = object->find(key);
    return v ? v->as_string() : nullptr;
}

// The status picks the branch, and the body mostly supplies the wording. A missing or unreadable
// body is no error in itself: each failure branch has a text to fall back on.
UploadOutcome sort_answer(const net::Response& response) {
    const auto body = answer_object(response);
    if (response.status < 400) {
        const json::Value* ok = body ? body->find("ok") : nullptr;
        const std::string* id = string_member(body, "id");
        // Success needs both "ok": true and a string "id". A 200 page from something other than
        // the feedback server therefore counts as unreachable and the report stays queued, where a
        // bare status check would delete it.
        if (ok && ok->as_bool() && *ok->as_bool() && id) return UploadSent{*id};
        return UploadUnreachable{std::string(kNotUnderstoodText)};
    }
    std::uint64_t delay = retry_after_seconds(response.header("Retry-After"));
    const std::string* error = string_member(body, "error");
    const std::string status = std::to_string(response.status);
    if (response.status == 413) return UploadRefused{error ? *error : std::string(kTooLargeText)};
    if (response.status == 429) {
        // A whole number in the body's "retryAfter" wins over the header: with a header of 30 and
        // a body value of 120 the delay is 120.
        if (const json::Value* wait = body ? body->find("retryAfter") : nullptr; wait && wait->as_u64())
            delay = *wait->as_u64();
        return UploadWait{error ? *error : std::string(kServerBusyText), delay};
    }
    // Server errors may pass, so 500 and above keep the report queued; the 4xx codes left over
    // would meet the same report again and so refuse it.
    if (response.status > 499) return UploadUnreachable{"The feedback server is having trouble (" + status + ")."};
    return UploadRefused{error ? *error : "The feedback server refused the report (" + status + ")."};
}

std::uint64_t unix_ns_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    // A clock set before 1970 gives a negative count, which the cast would turn into a huge
    // number.
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

}  // namespace

// Reports the first failed check only. Summary and contact are measured after trimming, details
// and steps as typed.
base::Result<void> check_feedback_form(const FeedbackForm& form) {
    if (!one_of(kKinds, form.kind)) return base::fail(std::string("Choose what kind of feedback this is."));
    const std::string_view summary = base::trim_white_space(form.summary);
    if (summary.empty()) return base::fail(std::string("Write a one-line summary."));
    if (scalars(summary) > 200)
        return base::fail(std::string("The summary is over 200 characters; put the rest in What happened."));
    if (scalars(form.details) > 10'000 || scalars(form.steps) > 10'000)
        return base::fail(std::string("What happened and What were you doing are 10,000 characters at most."));
    if (!one_of(kSeverities, form.severity))
        return base::fail(std::string("How bad is it: blocks me, annoying or minor."));
    if (scalars(base::trim_white_space(form.contact)) > 200)
        return base::fail(std::string("The contact is 200 characters at most."));
    return {};
}

std::string_view built_in_feedback_url() { return TUNVALE_FEEDBACK_DEFAULT_URL; }

// A variable that is blank or not UTF-8 counts as unset. The address is not judged here;
// post_feedback does that before sending.
std::string feedback_url(const Environment& environment) {
    const auto value = environment.get(kFeedbackUrlVariable);
    if (value && base::is_valid_utf8(*value) && !base::is_blank(*value)) return *value;
    return std::string(built_in_feedback_url());
}

bool feedback_address_allowed(std::string_view address) {
    if (address.starts_with("https://")) return true;
    if (!address.starts_with("http://")) return false;
    const std::string_view rest = address.substr(7);
    const std::string_view host = rest.substr(0, std::min(rest.find_first_of(":/"), rest.size()));
    return host == "127.0.0.1" || host == "localhost";
}

base::Result<void> write_queued_form(const fs::path& folder, const QueuedForm& queued) {
    const std::string text = json::write_pretty(queued);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Written through a ".part" file, because post_feedback rewrites a form that is already queued
    // and a half-written one could not be read again.
    if (auto written = base::write_file_safely(folder / "form.json", folder / "form.json.part", {bytes, text.size()});
        !written)
        return base::fail(std::string(kCouldNotSave) + written.error());
    return {};
}

base::Result<QueuedForm> read_queued_form(std::string_view bytes) { return json::read_text<QueuedForm>(bytes); }

// Accepts a count of seconds only: "+30" gives 30, while an empty value or the date form of the
// header gives the default.
std::uint64_t retry_after_seconds(const std::string* header) {
    if (!header) return kDefaultRetryAfter;
    std::string_view text = base::trim_white_space(*header);
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return kDefaultRetryAfter;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return kDefaultRetryAfter;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap to a short delay. With
        // 1844674407370955161 read so far, a next digit of 5 just fits 64 bits and a 6 gives the
        // default.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultRetryAfter;
        value = value * 10 + digit;
    }
    return value;
}

// Every field is sent, empty or not, so the server sees the same parts each time; only the report
// part is left out when `report_zip` is null. The boundary must equal the one named in the
// request's Content-Type header.
std::string feedback_body(std::string_view boundary, const FeedbackForm& form, const std::string* report_zip) {
    const std::string os = std::string(kReportOs) + " " + std::string(kReportArch);
    const std::pair<std::string_view, std::string> fields[] = {
        {"kind", form.kind},
        {"summary", trimmed(form.summary)},
        {"details", trimmed(form.details)},
        {"steps", trimmed(form.steps)},
        {"severity", form.severity},
        {"contact", trimmed(form.contact)},
        {"app_version", std::string(kReportVersion)},
        {"os", os},
        {"consent_files", form.consent_files ? "yes" : "no"},
        {"client", "tunvale-app"},
    };
    std::string body;
    // Reserved up front so that appending a large zip does not copy the body again and again.
    body.reserve((report_zip ? report_zip->size() : 0) + 1024 + form.details.size() + form.steps.size());
    for (const auto& [name, value] : fields) {
        body.append("--").append(boundary).append("\r\n");
        body.append("Content-Disposition: form-data; name=\"").append(name).append("\"\r\n");
        body.append("Content-Type: text/plain; charset=utf-8\r\n\r\n");
        body.append(value).append("\r\n");
    }
    if (report_zip) {
        body.append("--").append(boundary).append("\r\n");
        body.append("Content-Disposition: form-data; name=\"report\"; filename=\"report.zip\"\r\n");
        body.append("Content-Type: application/zip\r\n\r\n");
        body.append(*report_zip).append("\r\n");
    }
    // The two extra hyphens mark the end of the multipart body; without them a parser would wait
    // for another part.
    body.append("--").append(boundary).append("--\r\n");
    return body;
}

base::Result<UploadOutcome> post_feedback(std::string_view address, const fs::path& folder, std::uint64_t now,
                                          const FeedbackTransport& transport) {
    // An unreadable or invalid form returns an error here, before anything is sent and with the
    // folder untouched.
    ORTLE_TAKE(form_bytes, read_local_file(folder / "form.json", kFormFileLimit));
    ORTLE_TAKE(queued, read_queued_form(form_bytes));
    // Not an error when it fails: the form is then sent without a report.
    auto report_zip = read_local_file(folder / "report.zip", kReportSongLimit);

    UploadOutcome outcome;
    if (!feedback_address_allowed(address)) {
        // Refused, the report is kept on disk under its ".refused" name with the reason beside it.
        outcome = UploadRefused{std::string(kHttpsOnlyText)};
    } else {
        // Time in nanoseconds plus the process id makes a boundary that differs from one attempt
        // to the next.
        const std::string boundary =
            "----tunvale" + std::to_string(unix_ns_now()) + std::to_string(static_cast<long long>(::getpid()));
        net::Request request;
        request.method = "POST";
        request.url = std::string(address);
        request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
        request.body = feedback_body(boundary, queued.form, report_zip ? &*report_zip : nullptr);
        request.body_limit = kFeedbackAnswerLimit;
        net::AgentSettings settings;
        settings.connect_timeout = transport.connect_timeout;
        settings.timeout = transport.total_timeout;
        settings.tls = transport.tls;
        const net::Agent agent(settings);
        auto answer = agent.send(request);
        // TLS that cannot be set up here refuses the report; any other missing answer (the name,
        // the connection, the peer's certificate, the time) leaves it queued for the next pass.
        if (!answer && answer.error().kind == net::FailureKind::TlsSetup)
            outcome = UploadRefused{std::string(kNoSecureConnectionsText) + answer.error().text};
        else if (!answer) outcome = UploadUnreachable{"Could not reach the feedback server: " + answer.error().text};
        else outcome = sort_answer(*answer);
    }

    if (std::holds_alternative<UploadSent>(outcome)) {
        std::error_code ignored;
        // A failed removal is ignored, as the report has already arrived.
        fs::remove_all(folder, ignored);
    } else if (const auto* refused = std::get_if<UploadRefused>(&outcome)) {
        // The reason is written before the rename, so it moves along with the folder.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(refused->message.data());
        (void)base::write_file_safely(folder / "refused.txt", {bytes, refused->message.size()});
        fs::path marked = folder;
        // `+=` extends the last component where `/=` would add a new one: "queue/7" becomes
        // "queue/7.refused".
        marked += ".refused";
        std::error_code ignored;
        fs::rename(folder, marked, ignored);
    } else if (const auto* wait = std::get_if<UploadWait>(&outcome)) {
        // A copy of the queued form in which only the time changes. `now` has to be in seconds
        // like the delay: 1000 and a delay of 120 give 1120.
        QueuedForm later = queued;
        // A delay past the largest time waits for ever rather than wrapping round to "due now".
        later.not_before = wait->delay > std::numeric_limits<std::uint64_t>::max() - now
                               ? std::numeric_limits<std::uint64_t>::max()
                               : now + wait->delay;
        // If the new time cannot be stored, the caller gets that error in place of the wait
        // outcome.
        ORTLE_TRY(write_queued_form(folder, later));
    }
    return outcome;
}

}  // namespace ortle::desktop
