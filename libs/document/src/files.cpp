/*
 * Creates, opens and saves documents, and gathers the engine's live settings into the project on
 * the way out. Opening picks the project or the plain song format from the path, builds a document
 * record and installs it. A direct save runs wholly under the document lock and moves the
 * document's saved marks only once the file is written. A snapshot save instead takes a copy under
 * the lock and encodes it afterwards, leaving the document's path and saved marks alone.
 */
#include "ortle/document/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/save_copy.hpp"
#include "ortle/document/shared_tracks.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/checks/checks.hpp"
#include "ortle/project/container/project_error.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/root/media_files.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::document {

namespace {

constexpr std::string_view kAppText = "Tunvale 0.1.0";
// No song file comes near this; a bigger file is refused before it is read into memory.
constexpr std::uint64_t kMaxSongFileBytes = 1ull << 30;

// The mix a set-up gets from the practice mixer's entry for its position (empty without one).
project::Mix mix_from_entries(const std::vector<MixEntry>& entries, std::size_t position) {
    for (const MixEntry& entry : entries)
        if (entry.track == position) return project::Mix{entry.volume, entry.pan, entry.mute, entry.solo};
    return project::Mix{};
}

// Every set-up is overwritten: a track the mixer has no entry for goes back to the default mix
// rather than keeping its stored one.
void apply_mixes(project::Project& project, const std::vector<MixEntry>& entries) {
    for (std::size_t i = 0; i < project.tracks.size(); ++i) project.tracks[i].mix = mix_from_entries(entries, i);
}

// Falls back step by step: the trimmed song title, then the file name without folder and extension
// (songs/Waltz.kve gives Waltz), then a fixed word. The result is therefore never empty.
std::string save_title(const OpenDocument& document) {
    const std::string_view title = base::trim_white_space(document.song().title);
    if (!title.empty()) return std::string(title);
    if (document.path) {
        const std::string stem = std::filesystem::path(*document.path).stem().string();
        if (!stem.empty()) return stem;
    }
    return "Untitled";
}

}  // namespace

// Reads the file whole or returns the system's error text, never a partial result. Exactly
// max_bytes is still accepted; one byte more is refused.
base::Result<std::vector<std::uint8_t>> read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return base::fail(base::os_error_text(errno));
    // Closes the descriptor on every way out. The error text is built before this destructor runs,
    // so close cannot disturb the errno being reported.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return base::fail(base::os_error_text(errno));
    // Opening a directory read-only succeeds, so it is turned away here with a clear reason.
    if (S_ISDIR(info.st_mode)) return base::fail(base::os_error_text(EISDIR));
    // Checked before the reserve below, so an oversized file does not cause an oversized
    // allocation.
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return base::fail(base::os_error_text(EFBIG));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            return base::fail(base::os_error_text(errno));
        }
        if (got == 0) break;
        // The size from fstat is only a first estimate: a file can grow while it is read, and a
        // pipe reports no useful size. The limit is therefore applied to the bytes that really
        // arrive.
        if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) return base::fail(base::os_error_text(EFBIG));
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// Values given are held to 1 to 1000 bars and 1 to 64 spaces, so 0 bars becomes 1 and 5000 becomes
// 1000. A value left out keeps the default of NewDocumentSize.
NewDocumentSize new_document_size(std::optional<std::uint32_t> bars, std::optional<std::uint32_t> spaces) {
    NewDocumentSize size;
    if (bars) size.bars = std::clamp<std::uint32_t>(*bars, 1, 1000);
    if (spaces) size.spaces = std::clamp<std::uint32_t>(*spaces, 1, 64);
    return size;
}

DocumentView create_new_document(Docs& docs, std::optional<std::uint32_t> bars, std::optional<std::uint32_t> spaces) {
    const NewDocumentSize size = new_document_size(bars, spaces);
    OpenDocument record = new_document_state(core::new_song_session(size.bars, size.spaces), std::nullopt, {},
                                             project::Project{});
    return install_document(docs, std::move(record), InstallOptions{});
}

// One sentence for each failed check, in a fixed order; an intact file gives an empty list.
std::vector<std::string> integrity_warnings(bool header_ok, bool data_ok, bool length_ok) {
    std::vector<std::string> warnings;
    if (!header_ok) warnings.emplace_back("Header checksum does not match.");
    if (!data_ok) warnings.emplace_back("Data checksum does not match.");
    if (!length_ok) warnings.emplace_back("File length differs from the length in its header.");
    return warnings;
}

// Both routes finish in install_document, and every failure returns before it, so a file that
// cannot be read leaves the open document in place.
base::Result<DocumentView> open_document_file(Docs& docs, const std::string& path, bool song_value) {
    if (project::is_project_path(path)) {
        auto opened = project::open_project(path);
        if (!opened)
            return base::fail(base::fill("Could not open {}: {}", path, project::project_error_text(opened.error())));
        OpenDocument record = new_document_state(core::edit_session_from_song(std::move(opened->song)), path, {},
                                                 std::move(opened->project));
        // Only a project asks for its practice settings to be applied; a plain song file is
        // installed with an empty project.
        return install_document(docs, std::move(record), InstallOptions{.apply_practice = true, .song_value = song_value});
    }
    auto bytes = read_whole_file(path, kMaxSongFileBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", path, bytes.error()));
    auto song = core::read_kve_song(*bytes);
    if (!song) return base::fail(base::fill("Not a readable .kve file: {}", core::kve_read_error_message(song.error())));
    const core::KveFileFacts& facts = song->facts;
    // Failed checksums do not stop a song that could be parsed from opening; they travel with the
    // record as warnings.
    OpenDocument record = new_document_state(core::edit_session_from_song(std::move(song->song)), path,
                                             integrity_warnings(facts.header_crc_ok, facts.data_crc_ok, facts.length_ok),
                                             project::Project{});
    return install_document(docs, std::move(record), InstallOptions{.song_value = song_value});
}

std::string song_value_answer(const DocumentView& view) { return view.song_value.value_or("null"); }

// Only the project part's revision moves. No undo step is recorded here, and neither the change
// number nor the touched flag is altered.
base::Result<void> set_view_state(Docs& docs, json::Value view) {
    return with_open_document(docs, [&](OpenDocument& document) {
        document.project.view = std::move(view);
        bump_parts(document, static_cast<std::uint8_t>(DocPart::Project));
    });
}

base::Result<project::Project> project_settings(Docs& docs) {
    // The mixer is read before Docs is locked.
    const PracticeState practice = docs.engine().audio().track_mix_snapshot();
    return with_open_document(docs, [&](OpenDocument& document) {
        // The live mix goes into a copy, so asking for the settings does not change the document.
        project::Project copy = document.project;
        apply_mixes(copy, practice.mixes);
        return copy;
    });
}

// Writes into the document's own project, replacing its practice settings, mixes, velocities and
// plug-in states. The caller must hold the document, and one that wants it left unchanged has to
// keep a copy first, as take_save_copy does.
void capture_live_settings(OpenDocument& document, DocumentEngine& engine) {
    bump_parts(document, static_cast<std::uint8_t>(DocPart::Project));
    project::Project& project = document.project;
    project.app = std::string(kAppText);

    const PracticeState practice = engine.audio().track_mix_snapshot();
    project::Practice& settings = project.practice;
    // The engine's loop positions are divided by 240 for the project, so 960 is stored as 4.0.
    // Without a loop the stored range is cleared, or an old one would come back on the next
    // opening.
    if (practice.loop)
        settings.loop_range = std::pair{practice.loop->first / 240.0, practice.loop->second / 240.0};
    else
        settings.loop_range.reset();
    settings.speed = practice.speed;
    settings.count_in_bars = practice.count_in_bars;
    settings.metronome = practice.metronome;
    settings.ignore_repeats = practice.ignore_repeats;
    settings.metronome_volume = practice.metronome_volume;
    settings.fast_stretch = practice.stretch == SlowDownQuality::Fast;

    apply_mixes(project, practice.mixes);

    const auto& tracks = document.song().tracks;
    // Set-ups and song tracks are paired by position and the shorter list sets the end. The
    // velocities are rebuilt from the song each time, so earlier entries do not pile up.
    for (std::size_t i = 0; i < project.tracks.size() && i < tracks.size(); ++i) {
        std::vector<project::NoteVelocity>& list = project.tracks[i].velocities;
        list.clear();
        for (const auto& [place, velocity] : tracks[i].velocities)
            list.push_back(project::NoteVelocity{place.space, place.string, velocity});
    }

    // A plug-in that is missing here, not started or crashed reports no state; its stored state
    // is kept rather than lost with the next save.
    project::PluginStates states = engine.slots().plugin_states();
    // try_emplace leaves existing keys alone, so a live state wins over the stored one: with A
    // live and A and B stored, the result holds the live A and the stored B.
    for (auto& [key, state] : project.plugin_states) states.try_emplace(key, std::move(state));
    project.plugin_states = std::move(states);
    // Pruning comes after the merge so that it also covers the stored states just carried over.
    project::prune_plugin_states(project);
}

// Without a path the document's current one is used, and a document that has never been saved is
// refused. A failure on any step returns before the path and saved marks below are updated, so the
// document still counts as it did before.
base::Result<DocStatus> save_document(Docs& docs, std::optional<std::string> path) {
    DocumentEngine& engine = docs.engine();
    return with_open_document(docs, [&](OpenDocument& document) -> base::Result<DocStatus> {
        if (!path) path = document.path;
        if (!path) return base::fail(std::string("Choose where to save this song (Save As)."));
        const std::string& target = *path;
        // Decided before anything is written: a song file cannot hold what only the project keeps.
        const bool only_in_project = project_only(document);

        // Saving resets the song's file header (the head the view is made from).
        auto bytes = core::save_session_song(document.session);
        // Done before the result is checked, because the session's header may have been reset even
        // when encoding failed.
        renew_song_head(document);
        if (!bytes) return base::fail(base::fill("Could not save {}: {}", target, bytes.error()));

        bool stays_dirty = false;
        if (project::is_project_path(target)) {
            // The media folder of the document's current path and that of the target (a project
            // path never uses the unsaved-audio folder passed along).
            const std::filesystem::path from = engine.media_folder(document);
            const std::filesystem::path to =
                project::media_folder(std::string_view(target), document.project.arrangement, from);
            const std::vector<std::string> files = project::referenced_files(document.project);
            // The media are copied before the project file is written, so a failed copy returns
            // with no project at the target that lacks its audio.
            auto copied = project::copy_media_files(document.project.arrangement.audio_tracks, files, from, to);
            if (!copied) return base::fail(std::move(copied).error());
            // Must come before save_project, which writes document.project as it stands. If that
            // write fails, the captured settings stay in the document.
            capture_live_settings(document, engine);
            auto saved = project::save_project(target, *bytes, document.project);
            if (!saved)
                return base::fail(base::fill("Could not save {}: {}", target, project::project_error_text(saved.error())));
        } else {
            const std::filesystem::path file{target};
            // The helper path is the target with a suffix, so it lies in the same folder:
            // Waltz.kve goes with Waltz.kve.saving.
            auto written = base::write_file_safely(file, std::filesystem::path(target + ".saving"), *bytes);
            if (!written) return base::fail(base::fill("Could not save {}: {}", target, written.error()));
            stays_dirty = only_in_project;
        }

        document.path = target;
        document.session.upgraded_from.reset();
        // Besides marking the document saved, this makes the next edit open a new undo step, since
        // edit_joins_previous_step refuses to join while the two numbers are equal.
        document.saved_change = document.change;
        // The song file holds only the song: what only the project keeps is still unsaved.
        document.touched = stays_dirty;
        if (stays_dirty) ++document.touch_count;
        return build_status(document);
    });
}

// The part of a snapshot save that needs the lock. It encodes nothing and writes no file, so other
// users of the document wait only briefly.
base::Result<SaveCopy> take_save_copy(Docs& docs) {
    DocumentEngine& engine = docs.engine();
    auto guard = docs.lock();
    // Checked before the contents are looked at, since a poisoned lock means that the document may
    // have been left half changed.
    if (guard.poisoned()) return base::fail(std::string(kDocumentPoisoned));
    if (!guard->has_value()) return base::fail(std::string(kNoSongOpen));
    OpenDocument& document = **guard;
    // capture_live_settings can only write into the document, so the project is set aside,
    // captured, moved into the copy and then put back. The document ends with the settings it
    // began with.
    project::Project kept = document.project;
    capture_live_settings(document, engine);
    SaveCopy copy;
    copy.project = std::move(document.project);
    document.project = std::move(kept);
    copy.title = save_title(document);
    copy.path = document.path;
    // Set-ups and arrangement are passed empty because the copy already holds them in its project.
    copy.song = song_step(document, {}, {});
    return copy;
}

// Works on the copy alone and needs no lock. The header is reset on the rebuilt song, so the open
// document keeps its own.
base::Result<SaveSnapshot> finish_save_copy(SaveCopy copy) {
    core::Song song = whole_song(copy.song);
    // The rebuilt song no longer needs the snapshot, so what it holds is let go before the file
    // bytes are produced.
    copy.song = UndoSnapshot{};
    core::reset_song_header_for_save(song);
    auto bytes = core::write_kve_song(song);
    if (!bytes) return base::fail(std::move(bytes).error());
    return SaveSnapshot{std::move(copy.title), std::move(*bytes), std::move(copy.path), std::move(copy.project)};
}

// The lock is released when take_save_copy returns, so the document can be edited while the song
// is being encoded.
base::Result<SaveSnapshot> save_snapshot(Docs& docs) {
    auto copy = take_save_copy(docs);
    if (!copy) return base::fail(std::move(copy).error());
    return finish_save_copy(std::move(*copy));
}

}  // namespace ortle::document
