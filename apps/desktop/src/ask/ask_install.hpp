#pragma once
// Installing the assistant's model: the zip described in the build (ModelZip), downloaded with
// progress or taken from disk, proved by its size and SHA-256, unpacked under strict name rules
// into a staging folder beside the model folder, and put in place of the installed one.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "answers/support_payloads.hpp"
#include "ask/ask_server.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

struct PacksHost;

// The zip the build offers: its file name, exact size and SHA-256 (64 lower-case hex digits).
struct ModelZip {
    std::string file;
    std::uint64_t size = 0;
    std::string sha256;
    friend bool operator==(const ModelZip&, const ModelZip&) = default;
};

inline auto describe_json(json::Tag<ModelZip>) {
    return json::record<ModelZip>("ModelZip", json::field("file", &ModelZip::file), json::field("size", &ModelZip::size),
                                  json::field("sha256", &ModelZip::sha256));
}

// The text of "bundled/ask-model.json" as built in, and the description read from it.
std::string_view builtin_ask_model_text();
ModelZip builtin_model_zip();

inline constexpr std::string_view kAskStagingFolder = "Ask.unpacking";
inline constexpr std::string_view kAskCancelledText = "Cancelled.";
inline constexpr std::string_view kAskTooLargeText = "The download is larger than it should be.";
inline constexpr std::string_view kAskDamagedText =
    "The file is damaged or isn't Ask's model (its contents don't match). Download it again.";
inline constexpr std::string_view kAskMissingFilesText = "The zip is missing Ask's model or its program.";
inline constexpr std::string_view kAskUnreadableNameText = "The zip holds a file with an unreadable name.";

// Whether a decoded entry name may be unpacked: 1 to 79 bytes of [A-Za-z0-9._-], no leading
// ".", and the server program, the model, a shared library or a licence text.
bool is_model_zip_entry_name(std::string_view name);

// Unpacks the zip open at `fd` (from its start) into `staging`, checking every entry's name; the
// server program gets mode 0755. Entries unpacked before a failure stay.
base::Result<void> check_model_zip(const std::filesystem::path& staging, int fd);

// The SHA-256 of the file open at `fd`, read from its current place to its end through one 1 MiB
// buffer, as 64 lower-case hexadecimal digits; "Cancelled." when `cancel` is raised before a read,
// the system's error text when a read fails.
base::Result<std::string> digest_open_file(int fd, const std::atomic<bool>& cancel);

using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Puts `staging` in place of `model_folder`: the old folder is moved aside first and put back when
// the new one cannot be moved in, so a failed replacement keeps the model that was installed.
base::Result<void> replace_ask_model_dir(const std::filesystem::path& model_folder, const std::filesystem::path& staging,
                                         const RenameFolder& rename = rename_folder);

using AskProgressSink = std::function<void(const AskProgress&)>;

// Proves the zip at `zip_path` against `zip` and installs it into `model_folder`.
base::Result<void> install_ask_model(const Ask& ask, const std::filesystem::path& zip_path, const ModelZip& zip,
                                     const std::filesystem::path& model_folder, const std::function<void()>& on_unpack,
                                     const RenameFolder& rename = rename_folder);

// ask_install's work: the zip downloaded beside the model folder as "{file}.part", then installed.
base::Result<void> ask_download(const Ask& ask, const Environment& env, const PacksHost& host, const ModelZip& zip,
                                const AskProgressSink& progress);

// ask_install_file's work.
base::Result<void> install_ask_model_file(const Ask& ask, const Environment& env, const std::string& path,
                                          const ModelZip& zip, const AskProgressSink& progress);

AskModelStatus ask_status_body(const Ask& ask, const Environment& env, const ModelZip& zip);

}  // namespace ortle::desktop
