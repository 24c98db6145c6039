#pragma once
// The diagnostics bundle: a zip the user saves and passes on by hand, holding "about.txt", the
// live audio status, every crash report and redacted copies of four settings files, and the same
// entries under "diagnostics/" inside a beta report. Every entry is DEFLATE level 6, dated
// 1980-01-01 00:00:00 and carries no file permissions.
//
// A zip is built in a temporary file beside its target and only put in place once finished,
// so a failure leaves whatever file was at the target untouched.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::desktop {

// The program's words for itself in reports and uploads.
inline constexpr std::string_view kReportVersion = "0.1.0";
inline constexpr std::string_view kReportOs = "linux";
inline constexpr std::string_view kReportArch = "x86_64";

inline constexpr std::string_view kNotJsonText = "(not JSON; left out)";
inline constexpr std::string_view kRemovedText = "(removed)";

// A zip archive written into `temporary` (created or truncated when opened). The data of every
// entry is kept until finish(), when libzip compresses it all. Dropped unfinished, the archive is
// discarded and the temporary file removed.
class ReportZip {
public:
    // The system's error text when the temporary file cannot be created.
    static base::Result<ReportZip> create(const std::filesystem::path& temporary);
    ReportZip(ReportZip&& other) noexcept;
    ReportZip& operator=(ReportZip&&) = delete;
    ReportZip(const ReportZip&) = delete;
    ReportZip& operator=(const ReportZip&) = delete;
    ~ReportZip();

    // Adds an entry compressed with DEFLATE at `level`, dated 1980-01-01 00:00:00, with MS-DOS
    // attributes 0; the zip library's text when it cannot.
    base::Result<void> add(const std::string& name, std::string data, std::uint32_t level = 6);
    // The same for the first `length` bytes of a file, read only when the archive is written
    // (so a report of many large songs never holds them all in memory); the zip library's text.
    base::Result<void> add_file(const std::string& name, const std::filesystem::path& path, std::uint64_t length,
                                std::uint32_t level = 6);
    // Writes the archive into the temporary file and flushes it; the zip library's text.
    base::Result<void> finish();
    // Renames the finished temporary file over `target` and flushes the folder; the system's
    // error text (the temporary file is then removed).
    base::Result<void> place(const std::filesystem::path& target);

    const std::filesystem::path& temporary() const { return temporary_; }

private:
    struct Archive;
    ReportZip(std::filesystem::path temporary, std::unique_ptr<Archive> archive);
    // Adds a libzip source (a zip_source_t, which it takes over) as an entry.
    base::Result<void> add_source(const std::string& name, void* source, std::uint32_t level);
    std::filesystem::path temporary_;
    std::unique_ptr<Archive> archive_;
    std::deque<std::string> data_;  // alive until the archive is written
    bool placed_ = false;
};

// The temporary name of a zip written at `target`: its extension replaced by "zip.part"
// ("report.zip" and "report" both become "report.zip.part").
std::filesystem::path zip_part_path(const std::filesystem::path& target);

// The whole file at `path` when it is a regular file of at most `limit` bytes; the system's
// error text otherwise.
base::Result<std::string> read_local_file(const std::filesystem::path& path, std::uint64_t limit);

// The name prefix of the entries written and how many have been written.
struct ZipEntryContext {
    std::string prefix;
    std::uint64_t written = 0;
};

// Adds prefix + name with the diagnostics' options and counts it.
base::Result<void> add_zip_entry(ZipEntryContext& context, ReportZip& zip, std::string_view name, std::string data);

// Writes the diagnostics entries in order under `prefix`; the number written, or the first
// entry's error (the entries before it stay in the zip).
base::Result<std::uint64_t> collect_diagnostics(ReportZip& zip, std::string_view prefix,
                                                const std::filesystem::path& data_folder,
                                                const json::Value& audio_status);

// Replaces, in place, the value of every object member whose key holds (ASCII case aside)
// "token", "secret", "password", "key", "auth" or "cookie" by "(removed)", and the user-info and
// the query of every other string that is an http or https address.
void redact_secrets(json::Value& value);

// The text of one settings file's entry: the file read as JSON, redacted and pretty-printed, or
// "(not JSON; left out)".
std::string redacted_settings_text(std::string_view bytes);

// Writes the diagnostics zip at `path` through a temporary file; the number of entries.
base::Result<std::uint64_t> save_diagnostics_at(const std::filesystem::path& data_folder,
                                                const json::Value& audio_status, const std::string& path);

}  // namespace ortle::desktop
