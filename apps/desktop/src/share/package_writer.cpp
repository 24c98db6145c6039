// Writing a song package: the description from the song and the project, then the entries in
// their order, each streamed from its file into the archive, which replaces `dest` only once it
// is whole.

#include <fstream>
#include <set>
#include <variant>

#include "arrange/track_lookup.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/archive/zip_writer.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/sharing/project_archive.hpp"
#include "share/package.hpp"
#include "share/package_names.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

// Invalid UTF-8 in the path is decoded lossily, so the result is for people to read and may no
// longer name the file on disk.
std::string package_path_text(const fs::path& path) { return base::decode_utf8_lossy(path.native()); }

// The sentence makers take the same two arguments, the path and the system's reason, so that
// write_package can hand this one, sample_missing_error or read_error_text to add_required as its
// `missing`.
std::string take_missing_error(const fs::path& path, std::string_view error) {
    return base::fill("A take is missing ({}): {}", package_path_text(path), error);
}
std::string sample_missing_error(const fs::path& path, std::string_view error) {
    return base::fill("A sample is missing ({}): {}", package_path_text(path), error);
}
std::string read_error_text(const fs::path& path, std::string_view error) {
    return base::fill("Could not read {}: {}", package_path_text(path), error);
}
std::string write_error_text(const fs::path& path, std::string_view error) {
    return base::fill("Could not write {}: {}", package_path_text(path), error);
}
std::string create_error_text(const fs::path& path, std::string_view error) {
    return base::fill("Could not create {}: {}", package_path_text(path), error);
}

namespace {

// Counted after blank tags are dropped: see describe.
constexpr std::size_t kMaxTags = 20;
// Both suffixes go after the full file name, extension included: "riff.wav" has
// "riff.wav.provenance.json" beside it.
constexpr std::string_view kProvenanceSuffix = ".provenance.json";
constexpr std::string_view kCredentialsSuffix = ".credentials.json";

std::string trimmed(std::string_view text) { return std::string(base::trim_white_space(text)); }

// The takes the arrangement plays, clip by clip, then the takes their transposed takes were made
// from.
std::vector<const project::Take*> take_list(const project::Arrangement& arrangement) {
    // The pointers lead into `arrangement`, which must outlive the list. A take played by two
    // clips is listed twice; write_package drops the repeats by file name.
    std::vector<const project::Take*> out;
    for (const project::AudioTrack& track : arrangement.audio_tracks)
        for (const project::AudioClip& clip : track.clips)
            if (const project::Take* take = take_of(track, clip.take)) out.push_back(take);
    // The count is fixed before the list grows, so the loop visits the played takes alone and does
    // not follow a source take to a source of its own.
    const std::size_t played = out.size();
    for (std::size_t i = 0; i < played; ++i) {
        if (!out[i]->transposed) continue;
        // The source may lie on another track than the clip, so the tracks are asked in order and
        // the first match is taken. With no match nothing is added, and the package is written
        // without it.
        const project::Take* found = nullptr;
        for (const project::AudioTrack& track : arrangement.audio_tracks) {
            if ((found = take_of(track, out[i]->transposed->take))) break;
        }
        if (found) out.push_back(found);
    }
    return out;
}

std::vector<TrackMeta> track_meta_list(const core::Song& song, const std::vector<project::TrackSetup>& setups) {
    // track_summary wants the core's own setup type, so just the names are carried over, in the
    // same order as the setups.
    std::vector<core::TrackSetup> names;
    names.reserve(setups.size());
    for (const project::TrackSetup& setup : setups) names.push_back(core::TrackSetup{setup.name});
    std::vector<TrackMeta> out;
    for (core::TrackSummary& summary : core::track_summary(song, 0, names))
        out.push_back(TrackMeta{std::move(summary.name), std::string(summary.category), summary.string_count,
                                std::move(summary.string_names)});
    return out;
}

// The tab tracks voiced by AI DI, then the audio tracks playing an AI-made take.
std::vector<std::string> ai_track_names(const project::Project& project, const std::vector<TrackMeta>& tracks) {
    std::vector<std::string> out;
    // Song tracks and project setups are paired by index, up to the shorter list: with three
    // tracks and two setups, only tracks 0 and 1 are looked at.
    for (std::size_t i = 0; i < tracks.size() && i < project.tracks.size(); ++i)
        if (std::holds_alternative<project::AiDi>(project.tracks[i].source)) out.push_back(tracks[i].name);
    for (const project::AudioTrack& track : project.arrangement.audio_tracks) {
        for (const project::AudioClip& clip : track.clips) {
            const project::Take* take = take_of(track, clip.take);
            if (take && take->ai) {
                out.push_back(track.name);
                // One AI-made take is enough, so a track with several such clips is named once.
                break;
            }
        }
    }
    return out;
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
    fs::path out = path;
    // Appending with += adds no separator and keeps the extension, so "mix.wav" becomes
    // "mix.wav.credentials.json".
    out += std::string(suffix);
    return out;
}

// Fills in everything but the list of audio entries, which write_package adds as it packs them.
PackageMeta describe(const core::Song& song, const project::Project& project, const project::ShareInfo& info,
                     const std::vector<fs::path>& audio_files, const std::string& created) {
    PackageMeta meta;
    meta.format = std::string(kPackageFormat);
    meta.title = trimmed(song.title);
    if (meta.title.empty()) meta.title = "Untitled";
    meta.artist = trimmed(song.artist);
    meta.info.description = info.description;
    // An out-of-range difficulty is pulled to the nearest end, 0 to 1 and 9 to 5; an absent one
    // stays absent.
    if (info.difficulty) meta.info.difficulty = std::clamp<std::uint8_t>(*info.difficulty, 1, 5);
    for (const std::string& tag : info.tags) {
        std::string kept = base::to_lower_case(base::trim_white_space(tag));
        if (kept.empty()) continue;
        // Tested after the blank check, so blank tags use up none of the 20 places; the first
        // non-blank tag past them ends the loop.
        if (meta.info.tags.size() == kMaxTags) break;
        meta.info.tags.push_back(std::move(kept));
    }
    meta.info.original = info.original;
    meta.tempo = song.tempo;
    meta.tracks = track_meta_list(song, project.tracks);
    // Reads the track names just put into meta.tracks, so that list has to be filled first.
    meta.ai_tracks = ai_track_names(project, meta.tracks);
    meta.contains_ai = !meta.ai_tracks.empty();
    // Runs when no track is marked as AI: a credentials file beside one of the audio files then
    // sets the flag, and the search stops there. contains_ai can thus be true while ai_tracks is
    // empty. With `ec` given, a failing file check counts as no file instead of throwing.
    for (std::size_t i = 0; !meta.contains_ai && i < audio_files.size(); ++i) {
        std::error_code ec;
        meta.contains_ai = fs::is_regular_file(with_suffix(audio_files[i], kCredentialsSuffix), ec);
    }
    meta.lessons = project.arrangement.lessons;
    meta.app = std::string(kPackageApp);
    meta.created = created;
    return meta;
}

std::string entry_in(std::string_view folder, std::string_view name) { return base::fill("{}/{}", folder, name); }

// Adds the file at `source` as `entry` when it can be opened; false when it cannot (the file is
// then left out), a refusal when the archive fails.
base::Result<bool> add_if_readable(core::ZipWriter& zip, const std::string& entry, const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    ORTLE_TRY(zip.add_stream(entry, in, package_path_text(source)));
    return true;
}

// Adds the file at `source` as `entry`; `missing` makes the sentence when it cannot be opened.
template <class Missing>
base::Result<void> add_required(core::ZipWriter& zip, const std::string& entry, const fs::path& source,
                                Missing missing) {
    std::ifstream in(source, std::ios::binary);
    // errno is read right after the failed open, before another call can overwrite it.
    if (!in) return base::fail(missing(source, base::os_error_text(errno)));
    return zip.add_stream(entry, in, package_path_text(source));
}

}  // namespace

// The song is read for its description, but the bytes packed are the caller's own `song_bytes`,
// not a new encoding of the parsed song. A failure at any step returns before finish.
base::Result<PackageMeta> write_package(const fs::path& dest, std::span<const std::uint8_t> song_bytes,
                                        const project::Project& project, const fs::path& media_folder,
                                        const project::ShareInfo& info, const std::vector<fs::path>& audio_files,
                                        const std::string& created) {
    auto read = core::read_kve_song(song_bytes);
    if (!read) return base::fail(core::kve_read_error_message(read.error()));
    const core::Song& song = read->song;
    // The media folder is cleared on a copy, which leaves the caller's project untouched; the
    // files are found through the `media_folder` argument instead.
    project::Project copy = project;
    copy.arrangement.media_folder.reset();

    PackageMeta meta = describe(song, copy, info, audio_files, created);

    auto zip = core::ZipWriter::create(dest);
    if (!zip) return base::fail(create_error_text(dest, zip.error()));

    std::vector<std::uint8_t> container;
    ORTLE_TRY(project::write_project_archive(container, song_bytes, copy));
    ORTLE_TRY(zip->add(kPackageSongEntry, container));
    container = {};

    // File names already in the archive, shared by the two loops below, so that a file used as a
    // take and also listed by referenced_files is written once.
    std::set<std::string> packed;
    for (const project::Take* take : take_list(copy.arrangement)) {
        // A name that is_safe_file_name turns down is skipped without an error here and in the
        // next loop, while an audio file with such a name refuses the whole package.
        if (packed.count(take->file) || !is_safe_file_name(take->file)) continue;
        const fs::path source = media_folder / take->file;
        const std::string entry = entry_in(kPackageMediaFolder, take->file);
        ORTLE_TRY(add_required(*zip, entry, source, take_missing_error));
        packed.insert(take->file);
        // The provenance file is optional, unlike the take itself: when it cannot be opened the
        // package goes on without it.
        ORTLE_TRY(
            add_if_readable(*zip, entry + std::string(kProvenanceSuffix), with_suffix(source, kProvenanceSuffix)));
    }
    for (const std::string& name : project::referenced_files(copy)) {
        if (packed.count(name) || !is_safe_file_name(name)) continue;
        ORTLE_TRY(
            add_required(*zip, entry_in(kPackageMediaFolder, name), media_folder / name, sample_missing_error));
        packed.insert(name);
    }

    for (const fs::path& file : audio_files) {
        const std::string name = base::decode_utf8_lossy(file.filename().native());
        if (name.empty() || !is_safe_file_name(name))
            return base::fail(base::fill("Not a file: {}", package_path_text(file)));
        const std::string entry = entry_in(kPackageAudioFolder, name);
        ORTLE_TRY(add_required(*zip, entry, file, read_error_text));
        // The description lists the entry's path inside the archive, not where the file lay on
        // disk.
        meta.audio.push_back(entry);
        ORTLE_TRY(
            add_if_readable(*zip, entry + std::string(kCredentialsSuffix), with_suffix(file, kCredentialsSuffix)));
    }

    // The description goes in last because meta.audio is complete only after the loop above.
    const std::string text = write_package_meta_json(meta);
    if (auto added = zip->add(kPackageMetaEntry, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        !added)
        return base::fail(std::move(added).error());
    if (auto finished = zip->finish(); !finished) return base::fail(write_error_text(dest, finished.error()));
    return meta;
}

}  // namespace ortle::desktop
