// Exercise files and the conversion of an exercise into a song through song edits.

#include "ortle/project/training/exercises.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"

namespace ortle::project {

namespace {

using core::Edit;

struct InstrumentName {
    std::string_view name;
    bool bass;
    std::uint8_t strings;
};

// The names an exercise file may use, matched exactly and with case; an exercise without one gets
// guitar6.
constexpr std::array<InstrumentName, 6> kInstruments = {{
    {"guitar6", false, 6},
    {"guitar7", false, 7},
    {"guitar8", false, 8},
    {"bass4", true, 4},
    {"bass5", true, 5},
    {"bass6", true, 6},
}};

// Maps the readable names to the letters that SetTechnique takes. Two names may share a letter, as
// slide_in and slide_up do.
constexpr std::array<std::pair<std::string_view, char>, 15> kTechniques = {{
    {"hammer", 'h'},
    {"pull", 'p'},
    {"slide_in", '/'},
    {"slide_up", '/'},
    {"slide_down", '\\'},
    {"bend", 'b'},
    {"bend_up", '^'},
    {"release", 'r'},
    {"vibrato", '~'},
    {"tremolo", '{'},
    {"tap", 't'},
    {"slap", 's'},
    {"soft", '('},
    {"harmonic", '<'},
    {"whammy", 'w'},
}};

std::optional<std::uint8_t> technique_letter(std::string_view name) {
    // A single character is taken as the letter itself without a look at the table, so "h" and
    // "hammer" give the same result; whether the letter is accepted is left to the edit.
    if (name.size() == 1) return static_cast<std::uint8_t>(name[0]);
    for (const auto& [n, letter] : kTechniques)
        if (n == name) return static_cast<std::uint8_t>(letter);
    return std::nullopt;
}

// Applies one edit; a refusal becomes "{edit}: {sentence}".
base::Result<void> apply(core::EditSession& session, const Edit& edit) {
    auto done = core::apply_edit_counted(session, edit);
    if (!done) return base::fail(base::fill("{}: {}", core::debug_text(edit), done.error()));
    return {};
}

}  // namespace

// A bar has 16 spaces, and the division rounds down, so the bars returned fit within the track
// limit.
std::uint32_t max_exercise_bars() { return core::kMaxTrackSpaces / 16; }

base::Result<std::vector<Exercise>> load_exercises(std::string_view text) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    // A UTF-8 byte order mark is not part of the JSON and is removed before parsing.
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());

    std::vector<Exercise> list;
    // The text may hold an array or one exercise. The array is tried first, and if both attempts
    // fail the message comes from the second.
    if (auto many = json::read_text<std::vector<Exercise>>(text)) {
        list = std::move(*many);
    } else {
        auto one = json::read_text<Exercise>(text);
        if (!one) return base::fail("bad exercise JSON: " + one.error());
        list.push_back(std::move(*one));
    }
    // Blank ids are filled in by position counted from 1, so the second exercise becomes
    // "exercise-2".
    for (std::size_t i = 0; i < list.size(); ++i)
        if (base::is_blank(list[i].id)) list[i].id = "exercise-" + std::to_string(i + 1);
    return list;
}

base::Result<std::vector<Exercise>> load_exercises(std::span<const std::uint8_t> bytes) {
    return load_exercises(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A given bar count wins; otherwise the last note or volume change decides, and an exercise with
// neither has one bar. A last space of 31 gives 31 / 16 + 1 = 2 bars, and 32 gives 3.
std::uint32_t exercise_bar_count(const Exercise& exercise) {
    if (exercise.bars) return *exercise.bars;
    if (exercise.notes.empty() && exercise.volume.empty()) return 1;
    std::uint64_t last = 0;
    for (const ExerciseNote& n : exercise.notes) last = std::max(last, n.space);
    for (const VolumeChange& v : exercise.volume) last = std::max(last, v.space);
    const std::uint64_t bars = last / 16 + 1;
    // Capping avoids a wrap to a small count, so an enormous space still exceeds the limit tested
    // in exercise_to_song.
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(std::min(bars, most));
}

base::Result<std::vector<std::uint8_t>> exercise_to_song(const Exercise& exercise) {
    const std::uint32_t bars = exercise_bar_count(exercise);
    // Tested before the session is made, so an oversized song is not built first.
    if (bars > max_exercise_bars())
        return base::fail(base::fill("exercise of {} bars is longer than a song can hold ({} bars at most)", bars,
                                     max_exercise_bars()));

    core::EditSession session = core::new_song_session_default(bars);

    core::SongInfo info;
    info.title = exercise.title;
    // A refused edit ends the conversion with its message, and the half-built session is dropped
    // with the call.
    if (auto ok = apply(session, Edit{Edit::SetSongInfo{info}}); !ok) return base::fail(ok.error());
    if (auto ok = apply(session, Edit{Edit::SetTempo{exercise.tempo}}); !ok) return base::fail(ok.error());

    const std::string_view name = exercise.instrument ? std::string_view(*exercise.instrument) : "guitar6";
    const auto instrument = std::find_if(kInstruments.begin(), kInstruments.end(),
                                         [&](const InstrumentName& i) { return i.name == name; });
    if (instrument == kInstruments.end()) return base::fail(base::fill("unknown instrument {}", name));
    // A six-string guitar uses the track the new session starts with. Other instruments add their
    // track before the old one is deleted, so the song is not left without tracks, and the new
    // track ends up at index 0, which the edits below address.
    if (instrument->bass || instrument->strings != 6) {
        core::InstrumentKind kind;
        if (instrument->bass) kind = core::InstrumentKind::Bass{instrument->strings};
        else kind = core::InstrumentKind::Guitar{instrument->strings};
        if (auto ok = apply(session, Edit{Edit::AddTrack{kind, std::nullopt}}); !ok) return base::fail(ok.error());
        if (auto ok = apply(session, Edit{Edit::DeleteTrack{0}}); !ok) return base::fail(ok.error());
    }

    for (const ExerciseNote& note : exercise.notes) {
        core::NoteValue value;
        // Muted wins over a fret when a note has both; a note with neither is an error.
        if (note.muted) value = core::NoteValue::Muted{};
        else if (note.fret) value = core::NoteValue::Fret{*note.fret};
        else return base::fail(base::fill("note at space {} has no fret", note.space));
        if (auto ok = apply(session, Edit{Edit::SetNote{0, note.space, note.string, value}}); !ok)
            return base::fail(ok.error());
        // The technique goes on after its note, addressed by the same track, space and string.
        if (note.technique) {
            const auto letter = technique_letter(*note.technique);
            if (!letter) return base::fail(base::fill("unknown technique {}", *note.technique));
            if (auto ok = apply(session, Edit{Edit::SetTechnique{0, note.space, note.string, *letter}}); !ok)
                return base::fail(ok.error());
        }
    }
    for (const VolumeChange& change : exercise.volume) {
        // Values above 127 are lowered to it, so 200 becomes 127.
        const auto volume = static_cast<std::uint16_t>(std::min<std::uint16_t>(change.value, 127));
        if (auto ok = apply(session, Edit{Edit::SetTrackEffect{0, change.space, core::EffectKind::Volume, volume}});
            !ok)
            return base::fail(ok.error());
    }
    return core::save_session_song(session);
}

}  // namespace ortle::project
