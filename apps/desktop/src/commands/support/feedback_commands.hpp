#pragma once
// The report commands: save_diagnostics and save_beta_report write a zip the user passes on by
// hand; send_feedback saves a feedback report in "Feedback queue" and tries to send it at once,
// send_queued_feedback makes one pass over the waiting reports, and feedback_info says what the
// feedback form shows. Only one of the two senders touches the queue at a time (feedback_lock);
// Audio and Docs are read one after the other, never together, and never under that lock.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "app/environment.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/guarded.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "support/beta_report.hpp"
#include "support/feedback.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class Audio;

inline constexpr std::string_view kFeedbackQueueFolder = "Feedback queue";
inline constexpr std::uint64_t kAttachmentLimit = 52'428'800;  // inclusive

// The reply of send_feedback.
struct SendFeedbackReply {
    std::string status;  // "sent", "queued" or "refused"
    std::optional<std::string> id;
    std::string message;
    std::optional<std::uint64_t> retry_after;
    std::uint64_t queued = 0;
    std::vector<std::string> left_out;
    friend bool operator==(const SendFeedbackReply&, const SendFeedbackReply&) = default;
};
inline auto describe_json(json::Tag<SendFeedbackReply>) {
    using R = SendFeedbackReply;
    return json::record<R>("FeedbackReply", json::field("status", &R::status), json::field("id", &R::id),
                           json::field("message", &R::message), json::field("retryAfter", &R::retry_after),
                           json::field("queued", &R::queued), json::field("leftOut", &R::left_out));
}

// The reply of send_queued_feedback.
struct QueuedSendReply {
    std::vector<std::string> sent;
    std::uint64_t queued = 0;
    std::uint64_t refused = 0;
    std::string message;
    friend bool operator==(const QueuedSendReply&, const QueuedSendReply&) = default;
};
inline auto describe_json(json::Tag<QueuedSendReply>) {
    using R = QueuedSendReply;
    return json::record<R>("QueuedSendReply", json::field("sent", &R::sent), json::field("queued", &R::queued),
                           json::field("refused", &R::refused), json::field("message", &R::message));
}

// The reply of feedback_info.
struct FeedbackInfo {
    std::string app_version;
    std::string os;
    std::string url;
    std::uint64_t queued = 0;
    friend bool operator==(const FeedbackInfo&, const FeedbackInfo&) = default;
};
inline auto describe_json(json::Tag<FeedbackInfo>) {
    using R = FeedbackInfo;
    return json::record<R>("FeedbackInfo", json::field("appVersion", &R::app_version), json::field("os", &R::os),
                           json::field("url", &R::url), json::field("queued", &R::queued));
}

// What a report takes from the running program: the audio status as JSON, the open song and the
// time of writing.
struct ReportInputs {
    json::Value audio_status;
    std::optional<OpenSongState> open_song;
    std::string written_at;
};

// Reads Audio, then Docs, each under its own lock only.
ReportInputs gather_report_inputs(Docs& docs, Audio& audio);

// The one lock around everything that sends or changes queued reports. A holder that failed
// part-way leaves it usable.
base::Guarded<std::monostate>& feedback_lock();

// "Feedback queue" in the application data folder, or the shell's sentence.
base::Result<std::filesystem::path> feedback_queue_dir(const Environment& environment);
// The queued report folders ("form.json" inside, name not ending ".refused"), by name.
std::vector<std::filesystem::path> list_queued_reports(const std::filesystem::path& queue);
// A fresh report folder name: "{ms}-{counter}", the counter raised past names in use with or
// without ".refused".
std::string report_folder_name(const std::filesystem::path& queue, std::uint64_t unix_ms);

// How the feedback commands reach the server and how large attachments may be (tests set both).
struct FeedbackSetup {
    FeedbackTransport transport;
    std::uint64_t attachment_limit = kAttachmentLimit;
};

base::Result<std::uint64_t> save_diagnostics_body(const Environment& environment, const json::Value& audio_status,
                                                  const std::string& path);
base::Result<BetaReportReply> save_beta_report_body(const Environment& environment, const ReportInputs& inputs,
                                                    const BetaReport& report, const std::string& path);
base::Result<SendFeedbackReply> send_feedback_body(const Environment& environment, const ReportInputs& inputs,
                                                   const FeedbackForm& form, const BetaReport& report, bool attach,
                                                   const FeedbackSetup& setup = {});
base::Result<QueuedSendReply> send_queued_feedback_body(const Environment& environment,
                                                        const FeedbackSetup& setup = {});
base::Result<FeedbackInfo> feedback_info_body(const Environment& environment);

void register_feedback_commands(CommandSet& commands);

}  // namespace ortle::desktop
