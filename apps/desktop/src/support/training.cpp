/*
 * Writes exercises out as song files and keeps recorded takes as training material. An exercise is
 * found by id in the built-in or given list; a take is found in a snapshot of the open document
 * and joined with the notes its linked tab track holds for that stretch. The checks on a take all
 * come before its first write, and failures go back as result texts. Listing kept takes reads the
 * folders anew at each call.
 */
#include "support/training.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/document_names.hpp"
#include "app/folders.hpp"
#include "app/text_bytes.hpp"
#include "audio/engine_queries.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/document/files.hpp"
#include "ortle/document/lent.hpp"
#include "ortle/project/payloads/ai_di_note.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// No exercise list comes near this; a bigger file is refused before it is read whole.
constexpr std::uint64_t kMaxExerciseFileBytes = 64ull << 20;
constexpr std::size_t kCopyPiece = 1u << 20;

// 1 to 64 bytes of ASCII letters, digits, "-" and "_": exercise ids and profile names.
bool is_simple_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // The allowed bytes leave out ".", "/" and "\", so a name that passes stays a single path
    // part: "..", "a/b" and "x.kve" are refused.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string no_exercise(std::string_view id) { return base::fill("No exercise {}.", base::debug_str(id)); }

// Reduces a creation time to its digits for a folder name: "12:30:05" gives "123005", a text
// without digits an empty string.
std::string creation_digits(std::string_view created) {
    std::string digits;
    for (const char c : created)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// Copies `from` to `to` through the safe writer; the system's error text when it cannot.
base::Result<void> copy_file_safely(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    // A stream need not set errno when opening fails; 0 falls back to ENOENT so that the answer
    // still has an error text.
    if (!in) return base::fail(base::os_error_text(errno != 0 ? errno : ENOENT));
    ORTLE_TAKE(writer, base::SafeFileWriter::open(to));
    std::vector<std::uint8_t> piece(kCopyPiece);
    while (in) {
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        // The last read usually comes up short and sets the fail flag, yet its bytes count, so
        // they are written before the loop tests the stream. A file of 2.5 MiB goes out as 1, 1
        // and 0.5 MiB; one of exactly 2 MiB takes a third read that gets 0.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        ORTLE_TRY(writer.write(std::span(piece.data(), got)));
    }
    // The loop ends alike at the end of the file and on a read error. This test must precede
    // commit(), or a cut-off copy would be committed as complete.
    if (in.bad()) return base::fail(base::os_error_text(EIO));
    return writer.commit();
}

base::Result<void> write_text(const fs::path& path, std::string_view text) {
    return base::write_file_safely(path, bytes_of(text));
}

}  // namespace

base::Result<std::vector<project::Exercise>> load_exercise_list(const std::optional<std::string>& file) {
    if (!file) return project::load_exercises(project::builtin_exercises_json());
    auto bytes = read_whole_file(*file, kMaxExerciseFileBytes);
    if (!bytes) return base::fail(base::fill("Could not read {}: {}", *file, bytes.error()));
    return project::load_exercises(std::span<const std::uint8_t>(*bytes));
}

base::Result<fs::path> training_data_folder(const Environment& environment) {
    const auto folder = app_data_folder(environment);
    if (!folder) return base::fail(std::string(kNoDataFolderText));
    return *folder / std::string(kTrainingDataFolder);
}

base::Result<std::vector<ExerciseInfo>> training_exercises(const std::optional<std::string>& file) {
    ORTLE_TAKE(list, load_exercise_list(file));
    std::vector<ExerciseInfo> out;
    out.reserve(list.size());
    for (const project::Exercise& e : list)
        out.push_back(ExerciseInfo{e.id, e.title, e.instrument.value_or("guitar6"), e.tempo,
                                   project::exercise_bar_count(e), e.notes.size()});
    return out;
}

base::Result<std::string> training_open_exercise(const Environment& environment, const std::string& id,
                                                 const std::optional<std::string>& file) {
    // The id becomes a file name below; a list read from a file could otherwise hold a matching id
    // with separators in it.
    if (!is_simple_name(id)) return base::fail(no_exercise(id));
    ORTLE_TAKE(list, load_exercise_list(file));
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const project::Exercise& e) { return e.id == id; });
    if (found == list.end()) return base::fail(no_exercise(id));
    const auto data = app_data_folder(environment);
    if (!data) return base::fail(std::string(kNoDataFolderText));
    const fs::path folder = *data / "Training" / "exercises";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::os_error_text(ec.value()));
    ORTLE_TAKE(bytes, project::exercise_to_song(*found));
    // The path depends on the id alone, so opening an exercise again, or one with the same id from
    // another list, writes to the same file.
    const fs::path target = folder / (id + ".kve");
    ORTLE_TRY(base::write_file_safely(target, bytes));
    return path_text(target);
}

std::vector<project::Provenance> list_training_examples(const fs::path& folder,
                                                        const std::optional<std::string>& profile) {
    std::vector<project::Provenance> records;
    std::error_code ec;
    fs::directory_iterator profiles(folder, ec);
    // A folder that cannot be opened, such as one not yet created, means no examples rather than
    // an error.
    if (ec) return records;
    for (const fs::directory_iterator end; profiles != end; profiles.increment(ec)) {
        if (ec) break;
        const fs::path profile_folder = profiles->path();
        if (profile && base::decode_utf8_lossy(profile_folder.filename().string()) != *profile) continue;
        std::error_code inner;
        fs::directory_iterator takes(profile_folder, inner);
        // A plain file among the profile folders cannot be opened as a directory and is passed
        // over.
        if (inner) continue;
        for (; takes != end; takes.increment(inner)) {
            if (inner) break;
            if (auto record = project::read_take_provenance(takes->path())) records.push_back(std::move(*record));
        }
    }
    // Equal times keep the order in which the directory walk gave them, which the file system
    // decides.
    std::stable_sort(records.begin(), records.end(), [](const project::Provenance& a, const project::Provenance& b) {
        return a.recorded_at > b.recorded_at;
    });
    return records;
}

base::Result<std::vector<project::Provenance>> training_examples(const Environment& environment,
                                                                 const std::optional<std::string>& profile) {
    ORTLE_TAKE(folder, training_data_folder(environment));
    return list_training_examples(folder, profile);
}

base::Result<KeptTake> training_keep_take(const Environment& environment, Docs& docs, Audio& audio,
                                          const std::string& take_id, const std::string& profile,
                                          project::Sharing sharing, bool consent_confirmed) {
    // track and take below point into this snapshot, so it must stay alive and unchanged until the
    // function returns.
    ORTLE_TAKE(snapshot, render_snapshot(docs));
    const std::string device = engine_device_name(audio).value_or("unknown input");
    ORTLE_TAKE(training, training_data_folder(environment));
    // Nothing is created or copied before this passes, which lets the provenance below state
    // consent as a constant.
    if (!consent_confirmed) return base::fail(std::string(kTrainingConsentText));
    if (!is_simple_name(profile)) return base::fail(std::string(kTrainingProfileText));

    // A take id names a folder below: one that is not a plain name (only a hand-edited project
    // holds one) is no take this command can keep.
    const project::AudioTrack* track = nullptr;
    const project::Take* take = nullptr;
    if (project::is_plain_folder_name(take_id)) {
        for (const project::AudioTrack& t : snapshot.arrangement.audio_tracks) {
            const auto it = std::find_if(t.takes.begin(), t.takes.end(),
                                         [&](const project::Take& k) { return k.id == take_id; });
            if (it != t.takes.end()) {
                track = &t;
                take = &*it;
                break;
            }
        }
    }
    // A refused id also leaves take null and gets the same answer as an unknown one. Past this
    // line both take and track are set.
    if (!take) return base::fail(base::fill("No take {}.", take_id));
    // Both tests count: a take with a recorded source is still refused when its ai member is set.
    if (!std::holds_alternative<project::RecordedTake>(take->source) || take->ai)
        return base::fail(std::string(kTrainingTakeKindText));

    std::optional<std::size_t> tab_index;
    // The link holds a setup's id, while the note lookup needs its position. A link that matches
    // no setup is answered like a missing link.
    if (track->linked_track) {
        for (std::size_t i = 0; i < snapshot.setups.size(); ++i)
            if (snapshot.setups[i].id == *track->linked_track) {
                tab_index = i;
                break;
            }
    }
    if (!tab_index) return base::fail(std::string(kTrainingLinkText));

    const core::RenderedSong events = core::render_song_events(snapshot.song, core::RenderOptions{});
    // A take that starts at 4 and is 8 long covers 4 to 12. The notes come from the song, not from
    // the audio.
    const std::vector<project::AiDiNote> notes = aidi::song_track_notes(
        aidi::track_notes(snapshot.song, events, *tab_index), take->start, take->start + take->length);
    if (notes.empty()) return base::fail(std::string(kTrainingNoNotesText));
    if (!project::is_bare_file_name(take->file)) return base::fail(project::not_a_media_file(track->name, take->file));

    // Take "t3" with creation digits 123005 goes to "{profile}/t3-123005"; keeping it again under
    // that profile writes to the same folder.
    const fs::path folder = training / profile / (take->id + "-" + creation_digits(take->created));
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("Could not create {}: {}", path_text(folder), base::os_error_text(ec.value())));

    const fs::path source = snapshot.media_folder / take->file;
    // Audio comes first, then notes, then provenance, so a failed copy or notes write leaves no
    // new provenance describing an incomplete folder.
    if (auto copied = copy_file_safely(source, folder / "audio.wav"); !copied)
        return base::fail(base::fill("Could not copy {}: {}", path_text(source), copied.error()));

    ORTLE_TRY(write_text(folder / "notes.json", project::training_notes_json(notes)));

    // The values are matched by position, so their order must follow the members of Provenance.
    // "recorded" and true rest on the source and consent checks above; 0 channels are recorded as
    // 1.
    const project::Provenance provenance{take->id,     "recorded",          profile,
                                         sharing,      device,              take->created,
                                         true,         snapshot.song.title, take->sample_rate,
                                         static_cast<std::uint16_t>(take->channels == 0 ? 1 : take->channels)};
    const std::string text = project::provenance_file_text(provenance);
    ORTLE_TRY(write_text(folder / std::string(project::kProvenanceFile), text));
    // This name lacks the profile: keeping the take for a second profile writes over the copy
    // here, while the training folders stay apart.
    ORTLE_TRY(write_text(snapshot.media_folder / (take->file + ".provenance.json"), text));

    return KeptTake{path_text(folder), take->id, profile, notes.size(), take->length};
}

}  // namespace ortle::desktop
