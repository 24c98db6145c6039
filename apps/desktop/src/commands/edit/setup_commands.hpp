#pragma once
// The commands that change the tab tracks' set-ups and the song's annotations: lyrics and chord
// symbols (set by hand, laid on notes, named from the written shapes), transposition by notes or
// by capo, sections, video lessons; and the tempo estimate of a WAV file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "answers/play_payloads.hpp"
#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/lessons.hpp"
#include "ortle/project/payloads/practice_payloads.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::desktop {

// The answer of set_lyrics_text: the view and the number of syllables laid on notes.
struct LyricsPlaced {
    DocumentView update;
    std::uint64_t placed = 0;
};

// The answer of name_chords: the view and the number of symbols added.
struct ChordsNamed {
    DocumentView update;
    std::uint64_t added = 0;
};

// The answer of transpose_song: the view and how the notes fared.
struct Transposed {
    DocumentView update;
    std::uint64_t moved = 0;
    std::uint64_t refingered = 0;
    std::uint64_t dropped = 0;
};

inline auto describe_json(json::Tag<LyricsPlaced>) {
    return json::record<LyricsPlaced>("LyricsPlaced", json::field("update", &LyricsPlaced::update),
                                      json::field("placed", &LyricsPlaced::placed));
}
inline auto describe_json(json::Tag<ChordsNamed>) {
    return json::record<ChordsNamed>("ChordsNamed", json::field("update", &ChordsNamed::update),
                                     json::field("added", &ChordsNamed::added));
}
inline auto describe_json(json::Tag<Transposed>) {
    return json::record<Transposed>("Transposed", json::field("update", &Transposed::update),
                                    json::field("moved", &Transposed::moved),
                                    json::field("refingered", &Transposed::refingered),
                                    json::field("dropped", &Transposed::dropped));
}

// One section of the song_sections listing.
struct SectionView {
    std::string name;
    std::optional<std::string> color;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t first_bar = 0;
    std::uint32_t last_bar = 0;
    std::vector<SectionRigView> rigs;  // left out when empty
    friend bool operator==(const SectionView&, const SectionView&) = default;
};

inline auto describe_json(json::Tag<SectionView>) {
    using S = SectionView;
    return json::record<S>("SectionView", json::field("name", &S::name), json::field("color", &S::color),
                           json::field("from", &S::from), json::field("to", &S::to),
                           json::field("firstBar", &S::first_bar), json::field("lastBar", &S::last_bar),
                           json::field("rigs", &S::rigs).omit_when_empty());
}

// Lyrics and chord symbols.
base::Result<DocumentView> set_lyrics(Docs& docs, std::uint64_t track, const std::vector<project::LyricWord>& words);
base::Result<LyricsPlaced> set_lyrics_text(Docs& docs, std::uint64_t track, std::uint32_t from, std::string_view text);
base::Result<DocumentView> set_chords(Docs& docs, std::uint64_t track, const std::vector<project::LyricWord>& chords);
// The chord the written notes at the space make (the capo not added); null for a drum track, a
// track or space past the end, or notes that name no chord.
base::Result<std::optional<std::string>> chord_name_at(Docs& docs, std::uint64_t track, std::uint64_t space);
base::Result<ChordsNamed> name_chords(Docs& docs, std::uint64_t track, std::optional<std::uint32_t> from,
                                      std::optional<std::uint32_t> to);

// Transposition by notes, or with `use_capo` by the tracks' capos. A track listed twice is
// transposed once.
base::Result<Transposed> transpose_song(Docs& docs, const std::optional<std::vector<std::uint64_t>>& tracks,
                                        std::int32_t semitones, bool use_capo);

// Sections and lessons.
base::Result<std::vector<SectionView>> song_sections(Docs& docs);
base::Result<DocumentView> set_sections(Docs& docs, const std::vector<project::SectionIn>& sections);
base::Result<DocumentView> set_lessons(Docs& docs, const std::vector<project::LessonIn>& lessons);
base::Result<std::optional<project::LessonLink>> lesson_at_space(Docs& docs, std::uint32_t space);

// set_lyrics, set_lyrics_text, set_chords, chord_name_at, name_chords, transpose_song,
// song_sections, set_sections, set_lessons, open_lesson, lesson_at_space, file_tempo.
void register_setup_commands(CommandSet& commands);

}  // namespace ortle::desktop
