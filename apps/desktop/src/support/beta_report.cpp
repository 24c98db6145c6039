/*
 * Builds a beta report as one zip from the user's answers, the chosen songs, the consented
 * training takes and, if wanted, the diagnostics. write_beta_report checks the consents first,
 * sorts song candidates into accepted files and notes in left_out, then fills the zip and puts it
 * at the requested path as the last step. Songs, takes and the two report documents go through
 * add_report_file or add_report_entry, which share a ReportEntries that counts files and bytes
 * against the limit. report.txt and report.json are added after the songs and takes because they
 * state the names and counts that really went in.
 */
#include "support/beta_report.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/record/io.hpp"
#include "support/diagnostics.hpp"
#include "support/training.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Entries are in lower case and without the dot, because is_song_extension strips the dot and
// lowers the name before it searches. The count must match the list: a larger one would leave
// empty entries, and a name such as "song." would then match.
constexpr std::array<std::string_view, 15> kSongExtensions = {"kve", "tnv",  "ortle",    "gp",  "gp3",
                                                              "gp4", "gp5",  "gpx",      "xml", "mxl",
                                                              "musicxml", "mid", "midi", "txt", "tab"};
// Looked up by these exact names in each take's folder and kept as the entry names in the zip.
constexpr std::array<std::string_view, 3> kRecordingFiles = {"audio.wav", "notes.json", "provenance.json"};
// 1,048,576 bytes, passed to read_local_file when a take's consent is read.
constexpr std::uint64_t kProvenanceLimit = 1u << 20;

// An answer of several lines keeps them, each ending in CR LF like the rest of the text
// (LF, CR and CR LF alike).
std::string crlf_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out.append("\r\n");
            // The LF of a CR LF pair is skipped so the pair gives one line end. "a\r\nb\n\nc"
            // becomes "a\r\nb\r\n\r\nc", so blank lines survive; an LF followed by a CR counts as
            // two line ends.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The name split at its last dot, unless that dot is the first character: stem and extension
// (with its dot).
std::pair<std::string, std::string> split_name(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // "riff.v2.gp5" splits into "riff.v2" and ".gp5", while ".tab" and "riff" come back whole with
    // an empty extension, so neither passes as a song file.
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

bool is_song_extension(const std::string& name) {
    const auto [stem, extension] = split_name(name);
    if (extension.empty()) return false;
    const std::string lower = ascii_lower(std::string_view(extension).substr(1));
    return std::find(kSongExtensions.begin(), kSongExtensions.end(), lower) != kSongExtensions.end();
}

// Keeps the path as it was supplied, not its canonical form, because that is the path opened later
// and shown in an error.
struct AcceptedSong {
    std::string supplied;
    std::uint64_t size = 0;
};

// The name has the form "profile/take" and becomes the entry's path below "recordings/"; the
// folder is where the files are read from.
struct FoundRecording {
    std::string name;
    fs::path folder;
};

// The size of a regular file that opens for reading; the system's error text otherwise.
base::Result<std::uint64_t> readable_length(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer; the S_ISREG
    // test below then turns such a path away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    struct stat st {};
    const int got = ::fstat(fd, &st);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (got != 0) return base::fail(base::os_error_text(error));
    if (!S_ISREG(st.st_mode)) return base::fail(base::os_error_text(EINVAL));
    return static_cast<std::uint64_t>(st.st_size);
}

// Fails closed: a file that can't be read, text that isn't JSON, a missing member, a value that
// isn't a boolean and a plain false all count as no consent.
bool consent_confirmed(const fs::path& take) {
    auto bytes = read_local_file(take / "provenance.json", kProvenanceLimit);
    if (!bytes) return false;
    auto value = json::read_text<json::Value>(*bytes);
    if (!value) return false;
    const json::Value* confirmed = value->get("consent_confirmed");
    return confirmed && confirmed->as_bool() && *confirmed->as_bool();
}

// The consented takes of "Training data" (of one profile folder when the text is not empty).
std::vector<FoundRecording> find_recordings(const fs::path& data_folder, const std::string& profile) {
    std::vector<FoundRecording> found;
    std::error_code error;
    // A missing data folder sets the error and gives an empty result, not an exception. An error
    // while stepping ends the walk and keeps what was found so far.
    for (fs::directory_iterator it(data_folder / kTrainingDataFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        const fs::path profile_folder = it->path();
        const std::string profile_name = path_text(profile_folder.filename());
        // Compared byte for byte with the folder's native name, so case matters.
        if (!profile.empty() && profile_folder.filename().native() != profile) continue;
        // Separate from the outer error, so one profile folder that can't be listed doesn't stop
        // the walk over the others.
        std::error_code inner;
        for (fs::directory_iterator take(profile_folder, inner), stop; !inner && take != stop; take.increment(inner)) {
            const fs::path folder = take->path();
            if (!consent_confirmed(folder)) continue;
            std::error_code wav;
            if (!fs::is_regular_file(folder / "audio.wav", wav)) continue;
            found.push_back({file_name_or_song(profile_folder) + "/" + file_name_or_song(folder), folder});
        }
    }
    // Directory order is unspecified; sorting gives the zip, the texts and the counts a repeatable
    // order, with the folder deciding between equal names.
    std::sort(found.begin(), found.end(), [](const FoundRecording& a, const FoundRecording& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.folder < b.folder;
    });
    return found;
}

std::string over_limit_text(std::string_view name) {
    return "The report would be over the form's 1 GB limit at " + std::string(name) +
           ". Send fewer songs or recordings, or split them over two reports.";
}

}  // namespace

// Two kinds of absence stay apart: nullopt means no song is open, and a state without a path means
// the open song was never saved. write_beta_report gives each its own note.
std::optional<OpenSongState> open_song_file_state(Docs& docs) {
    auto status = optional_status(docs);
    if (!status) return std::nullopt;
    OpenSongState state;
    if (status->path) state.path = fs::path(*status->path);
    state.dirty = status->dirty;
    return state;
}

base::Result<void> add_report_entry(ReportZip& zip, ReportEntries& entries, const std::string& name,
                                    std::string data) {
    const std::uint64_t length = data.size();
    // Testing the length alone first keeps the unsigned subtraction from wrapping, and subtracting
    // avoids an overflowing sum. With a limit of 100 and 70 bytes used, a length of 30 passes (70
    // > 70 is false) and 40 is refused (70 > 60). The bytes counted are those before compression.
    if (length > entries.limit || entries.bytes > entries.limit - length) return base::fail(over_limit_text(name));
    ORTLE_TRY(zip.add(name, std::move(data), 6));
    ++entries.files;
    entries.bytes += length;
    return {};
}

// The caller measures the file beforehand; that length is both what is charged against the limit
// and what the zip is told to take.
base::Result<void> add_report_file(ReportZip& zip, ReportEntries& entries, const std::string& name,
                                   const fs::path& path, std::uint64_t length) {
    if (length > entries.limit || entries.bytes > entries.limit - length) return base::fail(over_limit_text(name));
    ORTLE_TRY(zip.add_file(name, path, length, 6));
    ++entries.files;
    entries.bytes += length;
    return {};
}

// Names from here become parts of entry paths in the zip, so an empty name, "." or ".." is
// replaced and can't act as a path step. A path ending in a slash has an empty file name.
std::string file_name_or_song(const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") return "song";
    return path_text(name);
}

std::string beta_report_text(const BetaReport& report, std::string_view written_at,
                             const std::vector<std::string>& song_names, std::uint64_t recordings,
                             const std::vector<std::string>& left_out) {
    std::string out;
    auto line = [&out](std::string_view text) { out.append(text).append("\r\n"); };
    line("Tunvale beta report");
    line("Version: " + std::string(kReportVersion));
    line("System: " + std::string(kReportOs) + " " + std::string(kReportArch));
    line("Written: " + std::string(written_at));
    line("");
    // Holds pointers into the report, so the answers aren't copied; the order here is the order in
    // the text.
    const std::pair<std::string_view, const std::string*> sections[] = {
        {"What I was doing", &report.doing},
        {"What went wrong or got in the way", &report.problem},
        {"What I'd change or add", &report.wish},
        {"How to reach me", &report.contact}};
    for (const auto& [heading, answer] : sections) {
        line(std::string(heading) + ":");
        const std::string_view trimmed = base::trim_white_space(*answer);
        // Trimming comes first, so an answer of only spaces or line breaks also reads as left
        // blank.
        line(trimmed.empty() ? std::string("(left blank)") : crlf_lines(trimmed));
        line("");
    }
    line(report.rating ? "Rating: " + std::to_string(*report.rating) + " of 5" : std::string("Rating: (none)"));
    line("");
    line(report.include_diagnostics ? "Diagnostics: included" : "Diagnostics: not included");
    std::string songs = "Songs (" + std::to_string(song_names.size()) + "): ";
    if (song_names.empty()) songs += "none";
    // Two names give "Songs (2): a.gp5, b.mid", and no songs give "Songs (0): none".
    for (std::size_t i = 0; i < song_names.size(); ++i) songs += (i ? ", " : "") + song_names[i];
    line(songs);
    if (!song_names.empty()) line("  I agree Tunvale may keep these songs as private test cases.");
    line("DI recordings: " + std::to_string(recordings));
    if (recordings > 0) line("  I agree Tunvale may use these recordings to train AI DI.");
    for (const std::string& sentence : left_out) line("Left out: " + sentence);
    return out;
}

// Consent is needed as soon as songs or recordings are asked for, even if none of them end up in
// the report. A missing rating is fine; a given one must be 1 to 5. The first failed rule is the
// one reported.
base::Result<void> check_beta_report(const BetaReport& report) {
    const bool songs_asked = report.include_open_song || !report.song_files.empty();
    if (songs_asked && !report.songs_consent) return base::fail(std::string(kSongsConsentText));
    if (report.recordings_profile && !report.recordings_consent) return base::fail(std::string(kRecordingsConsentText));
    if (report.rating && (*report.rating == 0 || *report.rating > 5)) return base::fail(std::string(kRatingRangeText));
    return {};
}

base::Result<BetaReportReply> write_beta_report(const std::string& path, const BetaReport& report,
                                                const fs::path& data_folder, const json::Value& audio_status,
                                                const std::optional<OpenSongState>& open_song,
                                                std::string_view written_at, std::uint64_t total_limit) {
    // Comes before any file is looked at or created, so a refused report leaves nothing on disk.
    ORTLE_TRY(check_beta_report(report));
    std::vector<std::string> left_out;

    // Song candidates: the open song as last saved, then the picked files.
    std::vector<std::string> candidates;
    if (report.include_open_song) {
        if (!open_song) left_out.emplace_back("No song was open.");
        else if (!open_song->path) left_out.emplace_back("The open song has never been saved; save it first to send it.");
        else {
            // The note goes into left_out although the file itself is still a candidate, so the
            // reader knows the copy may lag behind what the user saw.
            if (open_song->dirty)
                left_out.push_back(file_name_or_song(*open_song->path) +
                                   " has unsaved changes; the report has the file as last saved.");
            candidates.push_back(open_song->path->native());
        }
    }
    candidates.insert(candidates.end(), report.song_files.begin(), report.song_files.end());

    std::vector<fs::path> seen;
    std::vector<AcceptedSong> accepted;
    for (const std::string& candidate : candidates) {
        const fs::path supplied(candidate);
        std::error_code error;
        // Resolves relative parts and links so that the open song, picked again under another
        // spelling, is taken once. A path that can't be resolved is compared as supplied.
        fs::path canonical = fs::canonical(supplied, error);
        if (error) canonical = supplied;
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
        // Recorded before the checks below, so a rejected path picked twice yields one note.
        seen.push_back(canonical);
        const std::string name = file_name_or_song(supplied);
        if (!is_song_extension(supplied.filename().native())) {
            left_out.push_back(name + " isn't a song file Tunvale reads, so it was left out.");
            continue;
        }
        std::error_code stat_error;
        // Looks at the path itself without following a link; fs::status would report the link's
        // target and let it through as a regular file.
        const fs::file_status status = fs::symlink_status(supplied, stat_error);
        if (stat_error || !fs::exists(status)) {
            left_out.push_back(candidate + " couldn't be found, so it was left out.");
            continue;
        }
        // Only regular files: a folder, a link, and also a pipe or a device, whose reading could
        // block or never end.
        if (!fs::is_regular_file(status)) {
            left_out.push_back(candidate + " isn't a file, so it was left out.");
            continue;
        }
        std::error_code size_error;
        const std::uint64_t size = fs::file_size(supplied, size_error);
        if (size_error) {
            left_out.push_back(candidate + " couldn't be found, so it was left out.");
            continue;
        }
        // A file of exactly the limit is still accepted.
        if (size > kReportSongLimit) {
            left_out.push_back(name + " is over 50 MB, so it was left out.");
            continue;
        }
        accepted.push_back({candidate, size});
    }

    std::vector<FoundRecording> recordings;
    if (report.recordings_profile) {
        // An empty profile text asks for the takes of every profile; only a missing value means no
        // recordings were asked for.
        recordings = find_recordings(data_folder, *report.recordings_profile);
        if (recordings.empty()) left_out.emplace_back("There were no DI recordings kept for training on this computer.");
    }

    // The zip grows under the path from zip_part_path, so a failure on the way returns before the
    // requested path is given to place.
    auto zip = ReportZip::create(zip_part_path(fs::path(path)));
    if (!zip) return base::fail("Could not write " + path + ": " + zip.error());
    ReportEntries entries{0, 0, total_limit};

    std::vector<std::string> used_lower;
    std::vector<std::string> song_names;
    for (const AcceptedSong& song : accepted) {
        auto length = readable_length(fs::path(song.supplied));
        // Unlike the candidates above, an accepted song that no longer opens ends the whole report
        // with an error.
        if (!length) return base::fail("Could not read " + song.supplied + ": " + length.error());
        const std::string original = file_name_or_song(fs::path(song.supplied));
        const auto [stem, extension] = split_name(original);
        std::string name = original;
        // Names are compared in lower case so entries don't clash where file names ignore case.
        // After "Riff.gp", a "riff.gp" from another folder becomes "riff (2).gp", and the next one
        // "riff (3).gp".
        for (std::uint64_t n = 2; std::find(used_lower.begin(), used_lower.end(), ascii_lower(name)) != used_lower.end();
             ++n)
            name = stem + " (" + std::to_string(n) + ")" + extension;
        used_lower.push_back(ascii_lower(name));
        // The length is measured again here and capped, since the file may have grown after its
        // size was checked.
        ORTLE_TRY(add_report_file(*zip, entries, "songs/" + name, fs::path(song.supplied),
                                  std::min(*length, kReportSongLimit)));
        song_names.push_back(name);
    }

    for (const FoundRecording& recording : recordings) {
        for (std::string_view file : kRecordingFiles) {
            const std::string entry = "recordings/" + recording.name + "/" + std::string(file);
            auto length = readable_length(recording.folder / file);
            // A file that can't be read is passed over without a note, so a take without
            // notes.json still goes in with the rest.
            if (!length) continue;
            ORTLE_TRY(add_report_file(*zip, entries, entry, recording.folder / file, *length));
        }
    }

    std::uint64_t files = 0;
    if (report.include_diagnostics) {
        // The collector is given the zip but not the entries, so its file count is kept apart and
        // added in the reply.
        ORTLE_TAKE(count, collect_diagnostics(*zip, "diagnostics/", data_folder, audio_status));
        files += count;
    }

    std::vector<std::string> recording_names;
    for (const FoundRecording& recording : recordings) recording_names.push_back(recording.name);
    ORTLE_TRY(add_report_entry(*zip, entries, "report.txt",
                               beta_report_text(report, written_at, song_names, recording_names.size(), left_out)));

    // The notes are copied here because the reply still needs them; they are moved out only at the
    // end.
    json::Array left_out_values(left_out.begin(), left_out.end());
    json::Array recording_values(recording_names.begin(), recording_names.end());
    json::Array song_values(song_names.begin(), song_names.end());
    // A consent is written as true only if something it covers went in: with every song left out,
    // songsConsent is false even though the user agreed. A missing rating is written as null.
    const json::Value document(json::Object{
        {"contact", std::string(base::trim_white_space(report.contact))},
        {"diagnostics", report.include_diagnostics},
        {"doing", std::string(base::trim_white_space(report.doing))},
        {"format", kBetaReportFormat},
        {"leftOut", std::move(left_out_values)},
        {"os", kReportOs},
        {"problem", std::string(base::trim_white_space(report.problem))},
        {"rating", report.rating ? json::Value(static_cast<std::uint64_t>(*report.rating)) : json::Value(nullptr)},
        {"recordings", std::move(recording_values)},
        {"recordingsConsent", !recording_names.empty() && report.recordings_consent},
        {"songs", std::move(song_values)},
        {"songsConsent", !song_names.empty() && report.songs_consent},
        {"version", kReportVersion},
        {"wish", std::string(base::trim_white_space(report.wish))},
        {"written", written_at},
    });
    ORTLE_TRY(add_report_entry(*zip, entries, "report.json", json::write_pretty(document)));

    // The zip must be finished before it is placed, so that what appears at the requested path is
    // complete.
    ORTLE_TRY(zip->finish());
    if (auto placed = zip->place(fs::path(path)); !placed)
        return base::fail("Could not write " + path + ": " + placed.error());

    BetaReportReply reply;
    reply.path = path;
    reply.files = files + entries.files;
    std::error_code size_error;
    const std::uint64_t bytes = fs::file_size(fs::path(path), size_error);
    // The report already exists at this point, so a failed size query gives 0 bytes instead of an
    // error.
    reply.bytes = size_error ? 0 : bytes;
    reply.songs = song_names.size();
    reply.recordings = recording_names.size();
    reply.left_out = std::move(left_out);
    return reply;
}

}  // namespace ortle::desktop
