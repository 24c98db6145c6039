/*
 * Interprets what the Hub answers about uploads and downloads, judges the names and paths it
 * gives, and builds the errors and the HTTP agent that the transfers share. The readers find their
 * members through `item_or_root` and `string_member`, so a string member of the wrong type counts
 * as missing. `read_upload_id` turns a missing member into an error, while the ticket and
 * completion readers fall back to defaults and leave the judging to their caller. The agent is the
 * one piece of lasting state.
 */
#include "hub/transfer_rules.hpp"

#include <chrono>
#include <mutex>

#include "app/arguments.hpp"
#include "ortle/hub/http_transport.hpp"

namespace ortle::desktop {

namespace {

// The member source of an answer: its "item" when it has one (of any type), else the answer.
const json::Value& item_or_root(const json::Value& answer) {
    // Once "item" is present, members beside it are not consulted, even if it lacks the one
    // wanted. The reference points into `answer`, which must outlive it.
    const json::Value* item = answer.get("item");
    return item != nullptr ? *item : answer;
}

const std::string* string_member(const json::Value& source, std::string_view key) {
    const json::Value* member = source.get(key);
    return member != nullptr ? member->as_string() : nullptr;
}

}  // namespace

// The start-up recognises a package named on the command line by the same rule.
bool is_package_name(std::string_view name) { return is_package_path(name); }

std::shared_ptr<net::Agent> long_transfer_agent() {
    static std::once_flag once;
    static std::shared_ptr<net::Agent> agent;
    // Threads that arrive together on first use wait here until the agent is assigned; a bare null
    // check would let them race.
    std::call_once(once, [] { agent = hub::http_agent_for(*hub::new_http_transport(), std::chrono::seconds(600)); });
    return agent;
}

hub::HubError package_read_error(std::string_view io_error_text) {
    return hub::hub_error("invalid", "invalid_request", "Couldn't read the package: " + std::string(io_error_text));
}

hub::HubError local_file_error(std::string_view io_error_text) {
    return hub::hub_error("invalid", "invalid_request", std::string(io_error_text));
}

hub::HubError offline_transfer_error() { return hub::offline_error(); }

hub::HubError package_changed_error() {
    return hub::hub_error("invalid", "invalid_request", "The package changed while it was being sent; try again.");
}

hub::HubResult<std::string> read_upload_id(const json::Value& answer) {
    if (const std::string* id = string_member(item_or_root(answer), "id")) return *id;
    return base::unexpected(hub::hub_error("malformed", "malformed", "The Hub didn't return an upload id."));
}

DownloadTicket read_download_ticket(const json::Value& answer) {
    const json::Value& source = item_or_root(answer);
    DownloadTicket ticket;
    if (const std::string* id = string_member(source, "ticketId")) ticket.ticket_id = *id;
    if (const std::string* path = string_member(source, "contentPath")) ticket.content_path = *path;
    if (const json::Value* bytes = source.get("bytes"); bytes != nullptr && bytes->as_u64() != nullptr)
        ticket.bytes = *bytes->as_u64();
    if (const std::string* digest = string_member(source, "sha256")) ticket.sha256 = *digest;
    if (const std::string* name = string_member(source, "fileName")) ticket.file_name = *name;
    return ticket;
}

bool is_content_path(std::string_view path) {
    // The prefix is 14 characters long. The search for ".." ignores segment borders, so
    // "/v1/downloads/a..b" is refused as well as "/v1/downloads/../a".
    return path.size() >= 14 && path.starts_with("/v1/downloads/") && path.find("..") == std::string_view::npos &&
           path.find("://") == std::string_view::npos;
}

std::optional<std::string> safe_package_file_name(const std::optional<std::string>& name) {
    // download_song joins the name to its folder, where a separator or a drive prefix, as in
    // "C:a.tnvpkg", could lead elsewhere.
    if (!name || !is_package_name(*name) || name->find_first_of("/\\:") != std::string::npos) return std::nullopt;
    return name;
}

void read_completion(const json::Value& answer, DownloadResult& result) {
    const json::Value& source = item_or_root(answer);
    const std::string* version = string_member(source, "versionId");
    result.version_id = version != nullptr ? std::optional<std::string>(*version) : std::nullopt;
    const json::Value* qualified = source.get("qualified");
    result.qualified = qualified != nullptr && qualified->as_bool() != nullptr && *qualified->as_bool();
}

}  // namespace ortle::desktop
