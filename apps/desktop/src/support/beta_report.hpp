#pragma once
// Beta reports: the tester's answers and rating as "report.txt" and "report.json", and, with
// consent, song files and DI recordings kept for training, with the diagnostics entries under
// "diagnostics/" when asked for. One zip, written under "{path with its extension replaced by
// zip.part}" and renamed onto the chosen path at the end; a failure removes the temporary file
// and leaves whatever was at the path. Everything asked for but not added becomes a sentence in
// `leftOut`. The same writer makes the "report.zip" of a feedback report.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class ReportZip;

inline constexpr std::string_view kSongsConsentText =
    "To send songs, tick that Tunvale may keep them as private test cases.";
inline constexpr std::string_view kRecordingsConsentText =
    "To send DI recordings, tick that Tunvale may use them to train AI DI.";
inline constexpr std::string_view kRatingRangeText = "The rating is 1 to 5.";
inline constexpr std::string_view kBetaReportFormat = "tunvale-beta-report/1";
inline constexpr std::uint64_t kReportSongLimit = 52'428'800;       // 50 × 2^20, inclusive
inline constexpr std::uint64_t kReportTotalLimit = 1'073'741'824;  // 2^30, inclusive

// The form (the `report` argument). Every key may be left out; other keys are ignored.
struct BetaReport {
    std::string doing;
    std::string problem;
    std::string wish;
    std::string contact;
    std::optional<std::uint8_t> rating;
    bool include_diagnostics = false;
    bool include_open_song = false;
    std::vector<std::string> song_files;
    bool songs_consent = false;
    std::optional<std::string> recordings_profile;
    bool recordings_consent = false;
    friend bool operator==(const BetaReport&, const BetaReport&) = default;
};

inline auto describe_json(json::Tag<BetaReport>) {
    using B = BetaReport;
    return json::record<B>("BetaReport", json::field("doing", &B::doing), json::field("problem", &B::problem),
                           json::field("wish", &B::wish), json::field("contact", &B::contact),
                           json::field("rating", &B::rating), json::field("includeDiagnostics", &B::include_diagnostics),
                           json::field("includeOpenSong", &B::include_open_song),
                           json::field("songFiles", &B::song_files), json::field("songsConsent", &B::songs_consent),
                           json::field("recordingsProfile", &B::recordings_profile),
                           json::field("recordingsConsent", &B::recordings_consent))
        .all_defaulted();
}

// The writer's summary, the reply of save_beta_report.
struct BetaReportReply {
    std::string path;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t songs = 0;
    std::uint64_t recordings = 0;
    std::vector<std::string> left_out;
    friend bool operator==(const BetaReportReply&, const BetaReportReply&) = default;
};

inline auto describe_json(json::Tag<BetaReportReply>) {
    using R = BetaReportReply;
    return json::record<R>("BetaReportReply", json::field("path", &R::path), json::field("files", &R::files),
                           json::field("bytes", &R::bytes), json::field("songs", &R::songs),
                           json::field("recordings", &R::recordings), json::field("leftOut", &R::left_out));
}

// The open document as a report sees it: its saved path (none when never saved) and whether it
// has unsaved changes.
struct OpenSongState {
    std::optional<std::filesystem::path> path;
    bool dirty = false;
};

// Locks Docs briefly: none when no song is open.
std::optional<OpenSongState> open_song_file_state(Docs& docs);

// What the writer adds through add_report_entry: entries and their uncompressed bytes so far.
struct ReportEntries {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t limit = kReportTotalLimit;
};

// Adds `name` unless the bytes written through here would pass the limit ("The report would be
// over the form's 1 GB limit at {name}. …"); the zip library's text when the entry fails.
base::Result<void> add_report_entry(ReportZip& zip, ReportEntries& entries, const std::string& name,
                                    std::string data);

// The same for the first `length` bytes of the file at `path`, read when the zip is written.
base::Result<void> add_report_file(ReportZip& zip, ReportEntries& entries, const std::string& name,
                                   const std::filesystem::path& path, std::uint64_t length);

// The last component of the path as text, or "song" when it has none.
std::string file_name_or_song(const std::filesystem::path& path);

// The text of "report.txt", CR LF lines.
std::string beta_report_text(const BetaReport& report, std::string_view written_at,
                             const std::vector<std::string>& song_names, std::uint64_t recordings,
                             const std::vector<std::string>& left_out);

// The form's consent and rating checks, in order; the first failure's sentence.
base::Result<void> check_beta_report(const BetaReport& report);

// Writes the report zip at `path`. `total_limit` is the add_report_entry limit (a test's own).
base::Result<BetaReportReply> write_beta_report(const std::string& path, const BetaReport& report,
                                                const std::filesystem::path& data_folder,
                                                const json::Value& audio_status,
                                                const std::optional<OpenSongState>& open_song,
                                                std::string_view written_at,
                                                std::uint64_t total_limit = kReportTotalLimit);

}  // namespace ortle::desktop
