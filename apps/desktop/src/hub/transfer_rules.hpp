#pragma once
// What the package upload, the song preview and the package download share: the package name
// rule, the one HTTP agent of long transfers, the errors of local files and of broken transfers,
// and the readers of the Hub's upload and download answers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ortle/hub/error.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/net/agent.hpp"

namespace ortle::desktop {

inline constexpr std::uint64_t package_size_limit = std::uint64_t{256} << 20;       // 256 MiB
inline constexpr std::uint64_t package_receive_limit = package_size_limit + 1;     // read at most
inline constexpr std::uint64_t preview_size_limit = std::uint64_t{64} << 20;         // 64 MiB
inline constexpr std::size_t package_name_limit = 180;                             // characters
inline constexpr std::size_t transfer_piece = 65536;                                // 64 KiB

// A name ending in ".tnvpkg" or ".ortlepkg", ASCII letters compared without case.
bool is_package_name(std::string_view name);

// The agent of the requests that move file contents: 600 s for the whole exchange, no redirects,
// the Hub transport's TLS set-up. Made once, on first use, for the rest of the program.
std::shared_ptr<net::Agent> long_transfer_agent();

// "Couldn't read the package: " and the I/O error's text (kind "invalid").
hub::HubError package_read_error(std::string_view io_error_text);
// The I/O error's text (kind "invalid"), for folders and files on this computer.
hub::HubError local_file_error(std::string_view io_error_text);
// The offline error, for content that stopped arriving; the I/O error's own text is dropped.
hub::HubError offline_transfer_error();
// "The package changed while it was being sent; try again." (kind "invalid").
hub::HubError package_changed_error();

// The upload id of a registration answer: "id" of its "item" object when it has "item", else
// its own "id"; it must be a string, else "The Hub didn't return an upload id.".
hub::HubResult<std::string> read_upload_id(const json::Value& answer);

// What the Hub promised for a download, read from the answer's "item" when it has one, else from
// the answer itself; a member missing or of another type gives its default.
struct DownloadTicket {
    std::string ticket_id;
    std::optional<std::string> content_path;  // none: not a string
    std::uint64_t bytes = 0;                  // a non-negative integer, else 0
    std::string sha256;
    std::optional<std::string> file_name;
};
DownloadTicket read_download_ticket(const json::Value& answer);

// A content path the download may fetch: at least 14 characters, beginning "/v1/downloads/",
// with neither ".." nor "://".
bool is_content_path(std::string_view path);

// The Hub's file name when it is a package name without "/", "\" or ":"; else none.
std::optional<std::string> safe_package_file_name(const std::optional<std::string>& name);

// The reply of hub_download.
struct DownloadResult {
    std::string path;
    std::string file_name;
    std::uint64_t bytes = 0;
    std::optional<std::string> version_id;
    bool qualified = false;
    friend bool operator==(const DownloadResult&, const DownloadResult&) = default;
};

inline auto describe_json(json::Tag<DownloadResult>) {
    return json::record<DownloadResult>(
        "DownloadResult", json::field("path", &DownloadResult::path),
        json::field("fileName", &DownloadResult::file_name), json::field("bytes", &DownloadResult::bytes),
        json::field("versionId", &DownloadResult::version_id), json::field("qualified", &DownloadResult::qualified));
}

// "versionId" (a string, else none) and "qualified" (a boolean, else false) of the completion
// answer's "item" when it has one, else of the answer itself.
void read_completion(const json::Value& answer, DownloadResult& result);

}  // namespace ortle::desktop
