// The song preview and the package download: the content streams through a sink into a
// temporary file of its own beside the target, which is renamed into place only when complete.

#include <cstdint>
#include <span>
#include <system_error>

#include "app/text_bytes.hpp"
#include "hub/transfers.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/hub/address.hpp"
#include "ortle/hub/answer.hpp"
#include "ortle/hub/capabilities.hpp"
#include "ortle/hub/session.hpp"

namespace ortle::desktop {

namespace {

// The extension for a preview's Content-Type; the type is searched as it is written.
std::string_view preview_extension(const net::Response& head) {
    const std::string* type = head.header("Content-Type");
    if (type == nullptr) return "wav";
    // The first match wins, so "audio/ogg; codecs=flac" gives "ogg". A type that none of the three
    // searches finds ends as "wav", like a missing header.
    if (type->find("mpeg") != std::string::npos) return "mp3";
    if (type->find("ogg") != std::string::npos) return "ogg";
    if (type->find("flac") != std::string::npos) return "flac";
    return "wav";
}

hub::HubResult<void> make_download_folder(const std::filesystem::path& folder) {
    std::error_code failed;
    // An existing folder is no failure: create_directories then returns false but leaves `failed`
    // clear, which is why the error code is tested and not the return value.
    std::filesystem::create_directories(folder, failed);
    if (failed) return base::unexpected(local_file_error(base::os_error_text(failed.value())));
    return {};
}

// What a streamed body leaves behind: the writer of its temporary file, and the first problem
// of this computer's side that stopped it.
struct Receiver {
    // Empty until open() succeeds, so write() and the later commit need a successful open() first,
    // while failure() tests for it.
    std::optional<base::SafeFileWriter> writer;
    std::optional<hub::HubError> problem;

    bool open(const std::filesystem::path& target) {
        auto made = base::SafeFileWriter::open_unique(target);
        if (!made) return stop(local_file_error(made.error()));
        writer.emplace(std::move(*made));
        return true;
    }
    bool write(std::string_view piece) {
        if (auto written = writer->write(bytes_of(piece)); !written) return stop(local_file_error(written.error()));
        return true;
    }
    bool stop(hub::HubError error) {
        // The reason is kept here because the sink can hand the agent no more than `false`;
        // failure() picks it up after the send has ended.
        problem = std::move(error);
        return false;
    }
    // The error of a send that gave no complete answer: this side's own problem, the offline
    // error once content had begun to arrive, else the failure as the Hub layer reads it.
    hub::HubError failure(const net::Failure& failed) {
        if (writer) writer->discard();
        // Looked at before `answered`: a disk that fills up halfway ends the send after the answer
        // has begun, and would otherwise be reported as being offline.
        if (problem) return *problem;
        if (failed.answered) return offline_transfer_error();
        return hub::check_response(failed);
    }
};

}  // namespace

hub::HubResult<std::string> fetch_preview(hub::HubClient& client, std::string_view song_id,
                                          const std::filesystem::path& folder, const net::Agent& agent) {
    ORTLE_TAKE(id, hub::check_item_id(song_id));
    net::Request get;
    get.url = client.base_address() + "/songs/" + id + "/preview";
    get.headers.push_back({"x-hub-client", "app"});
    get.body_limit = hub::error_body_limit;

    Receiver receiver;
    std::filesystem::path target;
    const net::BodySink sink{[&](const net::Response& head) {
                                 if (auto made = make_download_folder(folder); !made) return receiver.stop(made.error());
                                 // The name depends on the Content-Type, so `target` can be set
                                 // only once the head is there: "audio/mpeg" gives
                                 // "preview-{id}.mp3". It is declared outside the sink because its
                                 // path is returned at the end.
                                 target = folder / ("preview-" + id + "." + std::string(preview_extension(head)));
                                 return receiver.open(target);
                             },
                             [&](std::string_view piece) { return receiver.write(piece); }, preview_size_limit};
    // The request holds a bare pointer, and the sink's functions refer to `receiver` and `target`,
    // so all three must stay alive until send() returns.
    get.sink = &sink;
    auto answer = agent.send(get);
    if (!answer) return base::unexpected(receiver.failure(answer.error()));
    if (answer->status >= 300) return base::unexpected(hub::check_response(*answer));
    // A cut answer counts as a successful send, yet the file holds only the first part; without
    // this test it would be committed as a whole preview.
    if (answer->cut) {
        receiver.writer->discard();
        return base::unexpected(hub::hub_error("invalid", "invalid_request", "The preview is larger than 64 MB."));
    }
    if (auto committed = receiver.writer->commit(); !committed)
        return base::unexpected(local_file_error(committed.error()));
    return path_text(target);
}

hub::HubResult<DownloadResult> download_song(hub::HubClient& client, std::string_view song_id,
                                             const std::optional<std::string>& version_id,
                                             std::string_view idempotency_key, const std::filesystem::path& folder,
                                             const net::Agent& agent) {
    ORTLE_TRY(hub::require_capability(client, "downloads"));
    ORTLE_TAKE(key, hub::check_idempotency_key(idempotency_key));
    json::Object request;
    if (version_id) request.insert("versionId", json::Value(*version_id));
    ORTLE_TAKE(id, hub::check_item_id(song_id));
    auto answer = hub::send_authorized(client, "POST", "/songs/" + id + "/downloads", {}, key,
                                       json::Value(std::move(request)), true);
    if (!answer) return base::unexpected(std::move(answer).error());

    const DownloadTicket ticket = read_download_ticket(*answer);
    // read_download_ticket reports no errors, so a missing path shows up here. The path is tested
    // before it joins the address, as the request below carries the session token.
    if (!ticket.content_path || !is_content_path(*ticket.content_path))
        return base::unexpected(hub::hub_error("malformed", "malformed", "The Hub gave an unexpected download address."));
    // A name such as "a/b.tnvpkg" or "song.zip" is not repaired but replaced by "download.tnvpkg",
    // which the reply then gives as the file name too.
    const std::string name = safe_package_file_name(ticket.file_name).value_or("download.tnvpkg");
    ORTLE_TRY(make_download_folder(folder));
    const std::filesystem::path target = folder / name;

    net::Request get;
    // The content path brings its own "/v1", which is why the version is taken off the client's
    // address first; fetch_preview appends to the full base address instead.
    get.url = hub::strip_api_version(client) + *ticket.content_path;
    get.headers.push_back({"x-hub-client", "app"});
    ORTLE_TAKE(token, hub::current_session(client));
    get.headers.push_back({"Authorization", "Bearer " + token});
    get.body_limit = hub::error_body_limit;

    Receiver receiver;
    base::Sha256 digest;
    const net::BodySink sink{[&](const net::Response&) { return receiver.open(target); },
                             [&](std::string_view piece) {
                                 // Hashing the same piece that is written gives the digest at the
                                 // end without reading the file back.
                                 digest.update(piece);
                                 return receiver.write(piece);
                             },
                             package_receive_limit};
    get.sink = &sink;
    auto content = agent.send(get);
    if (!content) return base::unexpected(receiver.failure(content.error()));
    if (content->status >= 300) return base::unexpected(hub::check_response(*content));

    const std::uint64_t received = receiver.writer->bytes_written();
    const std::string received_digest = base::hex_string(digest.finish());
    // Digests are compared as text, so the ticket must write its hex digits as base::hex_string
    // does. A ticket without "sha256" reads as an empty string, which no computed digest equals,
    // so its content is discarded.
    if (received != ticket.bytes || received_digest != ticket.sha256) {
        receiver.writer->discard();
        return base::unexpected(hub::hub_error("malformed", "download_mismatch",
                                               "The download didn't match what the Hub promised, so it was discarded."));
    }
    if (auto committed = receiver.writer->commit(); !committed)
        return base::unexpected(local_file_error(committed.error()));

    // The package already stands under its final name here, so a bad ticket id or a refused
    // completion returns an error without removing the file.
    ORTLE_TAKE(ticket_id, hub::check_item_id(ticket.ticket_id));
    // The members "bytes" and "sha256", in that order (an object's keys are kept sorted).
    json::Object completion;
    completion.insert("bytes", json::Value(received));
    completion.insert("sha256", json::Value(received_digest));
    auto completed = hub::send_authorized(client, "POST", "/downloads/" + ticket_id + "/complete", {}, std::nullopt,
                                          json::Value(std::move(completion)), true);
    if (!completed) return base::unexpected(std::move(completed).error());

    // The version and the qualified flag start at their defaults; read_completion then sets both
    // from the Hub's answer.
    DownloadResult result{path_text(target), name, received, std::nullopt, false};
    read_completion(*completed, result);
    return result;
}

}  // namespace ortle::desktop
