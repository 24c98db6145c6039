/*
 * Builds feedback reports, keeps them in a queue folder on disk and uploads them. A new report is
 * written completely into its own folder first and uploaded from there, so one that cannot be
 * delivered is still there for send_queued_feedback_body to try later. What is queued is read back
 * from disk each time, not held in memory. Both sending bodies hold feedback_lock from before they
 * touch the queue until they return. The handlers gather audio and document state beforehand, so
 * the bodies work on plain values.
 */
#include "commands/support/feedback_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/crash.hpp"
#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "audio/audio_state.hpp"
#include "audio/audio_status.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "support/diagnostics.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Whole seconds with the fraction dropped, 1,999 ms giving 1; `not_before` of a queued form is
// compared in this unit.
std::uint64_t unix_seconds_now() { return unix_ms_now() / 1000; }

bool entry_exists(const fs::path& path) {
    std::error_code error;
    // symlink_status makes a dangling link count as an existing entry, so its name is not handed
    // out.
    return fs::exists(fs::symlink_status(path, error));
}

std::string attachments_text(std::uint64_t bytes) {
    // Rounds to the nearest MB of 1,048,576 bytes: 60,000,000 bytes read as 57. The 50 in the
    // sentence is fixed text, while the check uses `attachment_limit`, so the two have to be
    // changed together.
    const auto mb = static_cast<std::uint64_t>(std::llround(static_cast<double>(bytes) / 1'048'576.0));
    return "The attachments come to " + std::to_string(mb) +
           " MB; the limit is 50 MB. Untick some songs or recordings, or use Save report… and share the file another "
           "way.";
}

void remove_report_folder(const fs::path& folder) {
    // A failed clean-up is dropped on purpose of the signature: callers go on to return the error
    // that made them remove the folder.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

// Reads everything needed from Docs and Audio up front, so zipping and uploading do not go back to
// either.
ReportInputs gather_report_inputs(Docs& docs, Audio& audio) {
    ReportInputs inputs;
    inputs.audio_status = json::to_value(current_audio_status(audio));
    inputs.open_song = open_song_file_state(docs);
    inputs.written_at = project::utc_timestamp();
    return inputs;
}

base::Guarded<std::monostate>& feedback_lock() {
    // One lock for the whole process, made at the first call. It wraps no data; what it guards is
    // the queue folder, by agreement among its callers.
    static base::Guarded<std::monostate> lock;
    return lock;
}

base::Result<fs::path> feedback_queue_dir(const Environment& environment) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    // Only names the folder and does not create it; list_queued_reports reads a missing one as an
    // empty queue.
    return *folder / kFeedbackQueueFolder;
}

std::vector<fs::path> list_queued_reports(const fs::path& queue) {
    std::vector<fs::path> out;
    std::error_code error;
    // The error_code forms keep the walk from throwing on a read error. A queue that cannot be
    // opened gives an empty list, and an error midway ends the walk with the folders found so far.
    for (fs::directory_iterator it(queue, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        // Set-aside reports stay on disk but are neither counted as queued nor sent again.
        if (it->path().native().ends_with(".refused")) continue;
        std::error_code form;
        // The form marks a report as complete, so a folder still being filled is passed over.
        if (!fs::exists(it->path() / "form.json", form)) continue;
        out.push_back(it->path());
    }
    // Directory order is unspecified. Names begin with the creation time in milliseconds, so
    // sorting them puts the oldest report first as long as the times have equally many digits.
    std::sort(out.begin(), out.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return out;
}

std::string report_folder_name(const fs::path& queue, std::uint64_t unix_ms) {
    for (std::uint64_t counter = 0;; ++counter) {
        std::string name = std::to_string(unix_ms) + "-" + std::to_string(counter);
        // With "1000-0" taken, or "1000-0.refused" present, the next try is "1000-1"; a new report
        // thus never shares its name with a refused one. The name is only chosen here, so the
        // caller must hold feedback_lock until it has created the folder.
        if (!entry_exists(queue / name) && !entry_exists(queue / (name + ".refused"))) return name;
    }
}

base::Result<std::uint64_t> save_diagnostics_body(const Environment& environment, const json::Value& audio_status,
                                                  const std::string& path) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    return save_diagnostics_at(*folder, audio_status, path);
}

base::Result<BetaReportReply> save_beta_report_body(const Environment& environment, const ReportInputs& inputs,
                                                    const BetaReport& report, const std::string& path) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(kNoDataFolderText);
    return write_beta_report(path, report, *folder, inputs.audio_status, inputs.open_song, inputs.written_at);
}

base::Result<SendFeedbackReply> send_feedback_body(const Environment& environment, const ReportInputs& inputs,
                                                   const FeedbackForm& form, const BetaReport& report, bool attach,
                                                   const FeedbackSetup& setup) {
    const auto data_folder = app_data_folder(environment);
    if (!data_folder) return base::fail(kNoDataFolderText);
    const std::string address = feedback_url(environment);
    const fs::path queue = *data_folder / kFeedbackQueueFolder;
    const std::uint64_t now = unix_seconds_now();
    // A form that fails the check returns here, before the lock is taken or anything is written.
    ORTLE_TRY(check_feedback_form(form));

    // Held through the upload as well, so another send waits until this one has finished and
    // cannot pick up the same folder.
    auto held = feedback_lock().lock();
    const std::string could_not_save = "Could not save the report on this computer: ";
    std::error_code error;
    fs::create_directories(queue, error);
    if (error) return base::fail(could_not_save + base::os_error_text(error.value()));
    const fs::path folder = queue / report_folder_name(queue, unix_ms_now());
    // create_directory returns false without setting an error when the folder already exists;
    // EEXIST then supplies the text.
    if (!fs::create_directory(folder, error) || error)
        return base::fail(could_not_save + base::os_error_text(error ? error.value() : EEXIST));

    SendFeedbackReply reply;
    if (attach) {
        const fs::path zip = folder / "report.zip";
        auto written = write_beta_report(zip.native(), report, *data_folder, inputs.audio_status, inputs.open_song,
                                         inputs.written_at);
        if (!written) {
            remove_report_folder(folder);
            return base::fail(written.error());
        }
        reply.left_out = std::move(written->left_out);
        std::error_code size_error;
        const std::uint64_t size = fs::file_size(zip, size_error);
        // A zip of exactly the limit passes. If its size cannot be read, the report goes on
        // without this check.
        if (!size_error && size > setup.attachment_limit) {
            remove_report_folder(folder);
            return base::fail(attachments_text(size));
        }
    }
    // Written after the zip, since its presence is what puts the folder in the queue.
    if (auto saved = write_queued_form(folder, QueuedForm{form, 0}); !saved) {
        // Without "form.json" the folder would never be sent nor listed, yet hold the user's songs.
        remove_report_folder(folder);
        return base::fail(saved.error());
    }
    // An error returns from here without this function removing the folder, unlike the failures
    // above.
    ORTLE_TAKE(outcome, post_feedback(address, folder, now, setup.transport));
    // Counted after the upload, so the number covers older waiting reports too, and this one if it
    // is still queued.
    reply.queued = list_queued_reports(queue).size();

    if (const auto* sent = std::get_if<UploadSent>(&outcome)) {
        reply.status = "sent";
        reply.id = sent->id;
        reply.message = "Sent, thank you (reference " + sent->id + ").";
    } else if (const auto* wait = std::get_if<UploadWait>(&outcome)) {
        reply.status = "queued";
        reply.retry_after = wait->delay;
        reply.message = wait->message + " Your report is saved on this computer and will be sent in " +
                        std::to_string(wait->delay) + " seconds or later.";
    } else if (const auto* unreachable = std::get_if<UploadUnreachable>(&outcome)) {
        reply.status = "queued";
        reply.message = unreachable->message +
                        " Your report is saved on this computer; Tunvale will send it when the server can be reached "
                        "(or press Send queued reports).";
    } else {
        // std::get throws for any other alternative, so a new upload outcome needs its own branch
        // above.
        reply.status = "refused";
        reply.message = std::get<UploadRefused>(outcome).message;
    }
    return reply;
}

base::Result<QueuedSendReply> send_queued_feedback_body(const Environment& environment, const FeedbackSetup& setup) {
    const std::string address = feedback_url(environment);
    ORTLE_TAKE(queue, feedback_queue_dir(environment));
    const std::uint64_t now = unix_seconds_now();

    auto held = feedback_lock().lock();
    QueuedSendReply reply;
    // The list is built once before the loop, so folders that an upload changes do not disturb the
    // iteration.
    for (const fs::path& folder : list_queued_reports(queue)) {
        // Reads at most 4 MiB (4 x 1,048,576 bytes). A form that cannot be read or parsed is not
        // skipped; it goes on to post_feedback, whose outcome decides.
        if (auto bytes = read_local_file(folder / "form.json", 4u << 20)) {
            // With `not_before` 1000 and `now` 940 the report is skipped and the message says 60
            // seconds; at 1000 it is sent. The comparison also keeps the unsigned subtraction
            // below from wrapping.
            if (auto queued = read_queued_form(*bytes); queued && queued->not_before > now) {
                reply.message = "The feedback server asked Tunvale to wait; trying again in " +
                                std::to_string(queued->not_before - now) + " seconds.";
                continue;
            }
        }
        auto outcome = post_feedback(address, folder, now, setup.transport);
        // A failure with one report does not hold up the others. `message` keeps just the latest
        // text, so a later report can replace it.
        if (!outcome) {
            reply.message = outcome.error();
            continue;
        }
        if (const auto* sent = std::get_if<UploadSent>(&*outcome)) {
            reply.sent.push_back(sent->id);
        } else if (std::holds_alternative<UploadRefused>(*outcome)) {
            ++reply.refused;
        } else if (const auto* wait = std::get_if<UploadWait>(&*outcome)) {
            reply.message = wait->message + " Trying again in " + std::to_string(wait->delay) + " seconds.";
            // Waiting and being unreachable concern the server rather than this report, so the
            // rest is left for another run. A sent or refused report lets the loop continue.
            break;
        } else {
            reply.message = std::get<UploadUnreachable>(*outcome).message;
            break;
        }
    }
    // Includes the reports skipped above and those not reached after a break.
    reply.queued = list_queued_reports(queue).size();
    return reply;
}

base::Result<FeedbackInfo> feedback_info_body(const Environment& environment) {
    FeedbackInfo info;
    info.app_version = std::string(kReportVersion);
    info.os = std::string(kReportOs) + " " + std::string(kReportArch);
    info.url = feedback_url(environment);
    ORTLE_TAKE(queue, feedback_queue_dir(environment));
    // Counts without taking feedback_lock, so the answer does not wait for a running upload and
    // may change as soon as that ends.
    info.queued = list_queued_reports(queue).size();
    return info;
}

void register_feedback_commands(CommandSet& commands) {
    declare(commands, {"save_diagnostics", Async, Family::Support, Plain},
            make_handler(
                [](App& a, Audio& audio, std::string path) {
                    // The status is taken as a JSON value first, so save_diagnostics_body needs no
                    // Audio.
                    const json::Value status = json::to_value(current_audio_status(audio));
                    return save_diagnostics_body(a.environment(), status, path);
                },
                app_handle(), state<Audio>("audio"), arg<std::string>("path")));
    declare(commands, {"save_beta_report", Async, Family::Support, Plain},
            make_handler(
                [](App& a, Docs& docs, Audio& audio, BetaReport report, std::string path) {
                    return save_beta_report_body(a.environment(), gather_report_inputs(docs, audio), report,
                                                 path);
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<BetaReport>("report"),
                arg<std::string>("path")));
    declare(commands, {"send_feedback", Async, Family::Support, Plain},
            make_handler(
                [](App& a, Docs& docs, Audio& audio, FeedbackForm form, BetaReport report, bool attach) {
                    // No setup is passed, so the declared default supplies the transport and the
                    // attachment limit.
                    return send_feedback_body(a.environment(), gather_report_inputs(docs, audio), form,
                                              report, attach);
                },
                app_handle(), state<Docs>("docs"), state<Audio>("audio"), arg<FeedbackForm>("form"),
                arg<BetaReport>("report"), arg<bool>("attach")));
    declare(commands, {"send_queued_feedback", Async, Family::Support, Plain},
            make_handler([](App& a) { return send_queued_feedback_body(a.environment()); }, app_handle()));
    declare(commands, {"feedback_info", Sync, Family::Support, Plain},
            make_handler([](App& a) { return feedback_info_body(a.environment()); }, app_handle()));
}

}  // namespace ortle::desktop
