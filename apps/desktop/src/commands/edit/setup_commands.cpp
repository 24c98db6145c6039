/*
 * Carries out the commands that set up a song around its notes: lyrics, chord symbols,
 * transposition, sections and lessons, with a few lookups beside them. The changing functions
 * share one path inside with_open_document: check the request, build the complete new list or set
 * of edits, install it through a document function, then push the song to the engine and answer
 * with the view. Refusals come back as sentences for the user. The registration at the end binds
 * these functions to command names and decodes their arguments.
 */
#include "commands/edit/setup_commands.hpp"

#include <algorithm>
#include <utility>

#include "app/capo.hpp"
#include "app/document_names.hpp"
#include "app/links.hpp"
#include "dispatch/answer.hpp"
#include "dispatch/view_answer.hpp"
#include "ortle/audio/dsp/file_tempo.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/chords/chords.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/lyrics.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/transpose/transpose.hpp"
#include "ortle/document/edit_path.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/setup_path.hpp"
#include "ortle/project/arrangement/section_rigs.hpp"
#include "ortle/project/tracks/track_setup.hpp"

namespace ortle::desktop {

namespace {

constexpr std::string_view kDrumsHaveNoChords = "Drum tracks have no chords to name.";
constexpr std::string_view kTransposeRange = "Transpose by up to two octaves (-24 to 24 semitones).";
constexpr std::string_view kNoTrackToTranspose = "Choose a guitar or bass track to transpose.";
constexpr std::string_view kNotAVideoId = "That isn't a YouTube video id.";
// Counted in Unicode scalars by truncate_scalars, not in bytes, so a cut never splits a
// character's encoding.
constexpr std::size_t kSectionNameChars = 60;
// Transposing may use frets up to at least this one, even on a track whose own highest fret is
// lower.
constexpr std::uint8_t kLowestFretCeiling = 24;

// The chord the written notes of the space make; none on a drum track or past the track's end.
std::optional<std::string> chord_at_space(const core::SongTrack& track, std::uint64_t space) {
    // The bound is checked before the pitches are read. name_chord can give none as well, so an
    // empty answer doesn't tell a drum track from notes that form no chord.
    if (core::is_drum_track(track) || space >= track.space_count) return std::nullopt;
    const std::vector<std::int16_t> pitches = core::space_note_pitches(track, space, 0, track.strings);
    return core::name_chord(pitches);
}

// The body of set_lyrics and set_chords: the replacement, then the view pushed whether or not
// anything changed.
using Replace = base::Result<void> (*)(OpenDocument&, std::uint64_t, std::span<const project::LyricWord>);
// Lyrics and chords differ just in the function that replaces them, so it comes in as a pointer. A
// refusal from it returns before the push.
base::Result<DocumentView> replace_and_push(Docs& docs, std::uint64_t track, const std::vector<project::LyricWord>& words,
                                            Replace replace) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        ORTLE_TRY(replace(d, track, words));
        return push_song_to_engine(d, docs.engine());
    });
}

// The listed tracks that exist and are no drum tracks, each once, in the order given.
std::vector<std::uint64_t> tracks_to_transpose(const core::Song& song, const std::optional<std::vector<std::uint64_t>>& given) {
    // No list means every track, while an empty list means no track, which transpose_song refuses.
    std::vector<std::uint64_t> listed;
    if (given) listed = *given;
    else
        for (std::uint64_t t = 0; t < song.tracks.size(); ++t) listed.push_back(t);
    std::vector<std::uint64_t> out;
    for (const std::uint64_t t : listed) {
        if (t >= song.tracks.size() || core::is_drum_track(song.tracks[t])) continue;
        // Each track may appear once only, or it would be shifted twice. In a song of four tracks
        // without drums, the list 2, 9, 2 becomes just 2.
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

void transpose_chord_symbols(std::vector<project::TrackSetup>& setups, std::span<const std::uint64_t> tracks,
                             std::int32_t semitones) {
    for (const std::uint64_t t : tracks) {
        // A song can have more tracks than there are set-ups; those without one have no symbols to
        // change.
        if (t >= setups.size()) continue;
        for (project::LyricWord& chord : setups[t].chords) chord.text = core::transpose_chord_symbol(chord.text, semitones);
    }
}

}  // namespace

base::Result<DocumentView> set_lyrics(Docs& docs, std::uint64_t track, const std::vector<project::LyricWord>& words) {
    return replace_and_push(docs, track, words, replace_track_lyrics);
}

base::Result<DocumentView> set_chords(Docs& docs, std::uint64_t track, const std::vector<project::LyricWord>& chords) {
    return replace_and_push(docs, track, chords, replace_track_chords);
}

// Lays the syllables of the text on the spaces from the given one on that hold fretted notes, one
// syllable to a space, and answers how many found a place. The track's earlier words from that
// space on go in any case, so an empty text clears them.
base::Result<LyricsPlaced> set_lyrics_text(Docs& docs, std::uint64_t track, std::uint32_t from, std::string_view text) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<LyricsPlaced> {
        ORTLE_TAKE(found, core::track_for_edit(d.song().tracks, track));
        const core::SongTrack& song_track = *found;
        const std::vector<std::uint32_t> notes = core::spaces_with_fretted_notes(song_track, from, song_track.space_count);
        const std::vector<std::string> syllables = core::split_lyrics(text);
        std::vector<project::LyricWord> words;
        // replace_track_lyrics takes the track's whole list, so the words before the starting
        // space have to be carried over here or they would be lost.
        if (track < d.project.tracks.size())
            for (const project::LyricWord& w : d.project.tracks[track].lyrics)
                if (w.space < from) words.push_back(w);
        // The shorter list decides. With notes at spaces 4, 6 and 9 and five syllables, three are
        // placed and the last two dropped; with more notes than syllables, the remaining notes get
        // no word.
        const std::size_t placed = std::min(notes.size(), syllables.size());
        for (std::size_t i = 0; i < placed; ++i) words.push_back(project::LyricWord{notes[i], syllables[i]});
        ORTLE_TRY(replace_track_lyrics(d, track, words));
        return LyricsPlaced{push_song_to_engine(d, docs.engine()), placed};
    });
}

// A track past the song's end answers none here, where name_chords refuses it.
base::Result<std::optional<std::string>> chord_name_at(Docs& docs, std::uint64_t track, std::uint64_t space) {
    return with_open_document(docs, [&](OpenDocument& d) -> std::optional<std::string> {
        if (track >= d.song().tracks.size()) return std::nullopt;
        return chord_at_space(d.song().tracks[track], space);
    });
}

// Writes chord symbols for the range from start up to but not including end, in place of the ones
// already there, and answers how many it wrote.
base::Result<ChordsNamed> name_chords(Docs& docs, std::uint64_t track, std::optional<std::uint32_t> from,
                                      std::optional<std::uint32_t> to) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<ChordsNamed> {
        ORTLE_TAKE(found, core::track_for_edit(d.song().tracks, track));
        const core::SongTrack& song_track = *found;
        if (core::is_drum_track(song_track)) return base::fail(std::string(kDrumsHaveNoChords));
        const std::uint32_t start = from.value_or(0);
        // The end is held to the track's length, the start is not. When start is at or past end,
        // the condition below keeps every old symbol and the naming loop doesn't run, so the list
        // stays as it was.
        const std::uint32_t end = to ? std::min(*to, song_track.space_count) : song_track.space_count;
        std::vector<project::LyricWord> chords;
        std::optional<std::string> previous;
        if (track < d.project.tracks.size())
            for (const project::LyricWord& c : d.project.tracks[track].chords) {
                if (c.space < start || c.space >= end) chords.push_back(c);
                // Remembers the symbol in force before the range, so the first chord isn't written
                // again when it only continues that one.
                if (c.space < start) previous = c.text;
            }
        std::uint64_t added = 0;
        for (std::uint32_t s = start; s < end; ++s) {
            std::optional<std::string> name = chord_at_space(song_track, s);
            // A symbol is written where the chord changes. Spaces that give C, C, nothing, C, G
            // yield C at the first and G at the fifth, so two are added; the unnamed space doesn't
            // reset the comparison.
            if (!name || name == previous) continue;
            chords.push_back(project::LyricWord{s, *name});
            previous = std::move(name);
            ++added;
        }
        ORTLE_TRY(replace_track_chords(d, track, chords));
        return ChordsNamed{push_song_to_engine(d, docs.engine()), added};
    });
}

// Shifts the chosen tracks either by moving their capos or by rewriting their notes, and moves the
// chord symbols along in the second case alone. The range and the track list are checked before
// anything changes.
base::Result<Transposed> transpose_song(Docs& docs, const std::optional<std::vector<std::uint64_t>>& given,
                                        std::int32_t semitones, bool use_capo) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<Transposed> {
        if (semitones < -24 || semitones > 24) return base::fail(std::string(kTransposeRange));
        const std::vector<std::uint64_t> tracks = tracks_to_transpose(d.song(), given);
        if (tracks.empty()) return base::fail(std::string(kNoTrackToTranspose));
        Transposed out;
        if (use_capo) {
            // Every capo is checked before the first one is set, so a refusal never leaves some
            // tracks moved and others not. A track without a set-up counts as capo 0. Capo 2
            // raised by 3 gives 5; capo 1 lowered by 2 gives -1 and is refused.
            for (const std::uint64_t t : tracks) {
                const std::int32_t capo = (t < d.project.tracks.size() ? d.project.tracks[t].capo : 0) + semitones;
                if (capo < 0 || capo > kMaxCapo)
                    return base::fail(
                        base::fill("Track {}'s capo would be at {}: transpose by frets instead.", t + 1, capo));
            }
            // The sum was found to lie between 0 and kMaxCapo above, so narrowing it to eight bits
            // loses nothing.
            change_track_setups(d, [&](std::vector<project::TrackSetup>& setups) {
                for (const std::uint64_t t : tracks)
                    if (t < setups.size()) setups[t].capo = static_cast<std::uint8_t>(setups[t].capo + semitones);
            });
        } else {
            std::vector<core::Edit> edits;
            for (const std::uint64_t t : tracks) {
                const core::SongTrack& track = d.song().tracks[t];
                // A track whose highest fret is 20 is planned with 24, while one with 27 keeps 27.
                core::TransposedNotes plan = core::transpose_song_notes(
                    track, t, semitones, std::max(track.highest_fret, kLowestFretCeiling));
                // The plans of all tracks are gathered first and applied in a single call, so the
                // notes change as one step. The counts are summed over the tracks for the answer.
                for (core::Edit& e : plan.edits) edits.push_back(std::move(e));
                out.moved += plan.moved;
                out.refingered += plan.refingered;
                out.dropped += plan.dropped;
            }
            // Kept to tell whether a failed apply_edits had already changed the document.
            const std::uint64_t change_before = d.change;
            const base::Result<bool> applied = apply_edits(d, edits, false);
            if (!applied) {
                // If the change id moved despite the failure, the engine has to be brought level
                // with the document before the error is returned.
                if (d.change != change_before) sync_song_to_engine(d, docs.engine());
                return base::fail(applied.error());
            }
            if (*applied) {
                // The chord symbols join the step the notes made: its snapshot predates both.
                transpose_chord_symbols(d.project.tracks, tracks, semitones);
                // The step moved the parts before the chord symbols changed in the set-ups.
                bump_parts(d, DocPart::Project | DocPart::Session);
                // Clears the joinable mark, now that the chord symbols have been added to the
                // step.
                d.joinable = false;
            } else {
                // No note changed, for example because the tracks hold none, but their chord
                // symbols still have to move. There is no note step to add them to, so they go in
                // as a set-up change.
                change_track_setups(d, [&](std::vector<project::TrackSetup>& setups) {
                    transpose_chord_symbols(setups, tracks, semitones);
                });
            }
        }
        // Both branches meet here, so the view in the answer already shows the new capos, notes
        // and symbols.
        out.update = push_song_to_engine(d, docs.engine());
        return out;
    });
}

// Works out where each stored section ends and which bars it covers, since a section stores just
// its first space.
base::Result<std::vector<SectionView>> song_sections(Docs& docs) {
    return with_open_document(docs, [&](OpenDocument& d) {
        const std::uint32_t total = core::song_space_count(d.song());
        const std::vector<std::uint32_t> starts = core::bar_start_spaces(d.song());
        // Pointers into the open document's own sections, valid only inside this call. Sorting
        // them leaves the stored order alone.
        std::vector<const project::Section*> inside;
        for (const project::Section& s : d.project.arrangement.sections)
            if (s.space < total) inside.push_back(&s);
        std::stable_sort(inside.begin(), inside.end(),
                         [](const project::Section* a, const project::Section* b) { return a->space < b->space; });
        // Bar numbers start at 1, also for a song with no bar starts.
        auto bar = [&](std::uint32_t space) { return starts.empty() ? 1u : std::max(core::bar_number_at(starts, space), 1u); };
        std::vector<SectionView> out;
        out.reserve(inside.size());
        for (std::size_t k = 0; k < inside.size(); ++k) {
            const project::Section& s = *inside[k];
            // A section runs up to the next one's start, and the last one to the song's end.
            // Starts at 0 and 16 in a song of 40 spaces give 0 to 16 and 16 to 40.
            const std::uint32_t to = k + 1 < inside.size() ? inside[k + 1]->space : total;
            // The end is exclusive, so the last bar is looked up one space before it: with bars of
            // 8 spaces, the section from 0 to 16 ends in bar 2, not 3. An end of 0 is kept from
            // wrapping round to a huge number.
            SectionView view{s.name, s.color, s.space, to, bar(s.space), bar(to == 0 ? 0 : to - 1), {}};
            for (const project::SectionRig& rig : s.rigs) view.rigs.push_back(SectionRigView{rig.track, rig.name});
            out.push_back(std::move(view));
        }
        return out;
    });
}

// Replaces all sections with the given list. A bad entry refuses the whole request before the
// document is touched, since the new list is built apart from it.
base::Result<DocumentView> set_sections(Docs& docs, const std::vector<project::SectionIn>& given) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        const std::uint32_t total = core::song_space_count(d.song());
        const std::vector<std::uint32_t> starts = core::bar_start_spaces(d.song());
        std::vector<project::Section> sections;
        sections.reserve(given.size());
        for (std::size_t i = 0; i < given.size(); ++i) {
            const project::SectionIn& in = given[i];
            const std::string_view trimmed = base::trim_white_space(in.name);
            if (in.space >= total) return base::fail(base::fill("\"{}\" starts after the end of the song.", trimmed));
            // A section always starts with a bar: with bars of 8 spaces, a request for space 13 is
            // stored as 8.
            const std::uint32_t space = core::bar_start_at(starts, in.space);
            // A blank name is numbered by its place in the given list, not by its place in the
            // song, as sorting comes later.
            std::string name = trimmed.empty() ? base::fill("Section {}", i + 1)
                                               : std::string(base::truncate_scalars(trimmed, kSectionNameChars));
            // Compared after the move to the bar's start, so requests for spaces 8 and 13 of the
            // same bar clash although their numbers differ.
            if (std::any_of(sections.begin(), sections.end(), [&](const project::Section& s) { return s.space == space; }))
                return base::fail(base::fill("Two sections start at bar {}.", core::bar_number_at(starts, space)));
            // An empty colour is stored as none, so there is one form for having no colour.
            std::optional<std::string> color = in.color && !in.color->empty() ? in.color : std::nullopt;
            sections.push_back(project::Section{std::move(name), space, std::move(color), {}});
        }
        std::stable_sort(sections.begin(), sections.end(),
                         [](const project::Section& a, const project::Section& b) { return a.space < b.space; });
        // The request carries no rigs and the new sections start without any, so they are brought
        // over from the old ones. This has to happen while the document still holds the old list.
        project::carry_section_rigs(d.project.arrangement.sections, sections);
        // A copy of the whole arrangement, so that everything but the sections stays as it is.
        project::Arrangement arrangement = d.project.arrangement;
        arrangement.sections = std::move(sections);
        commit_arrangement(d, std::move(arrangement));
        return push_song_to_engine(d, docs.engine());
    });
}

base::Result<DocumentView> set_lessons(Docs& docs, const std::vector<project::LessonIn>& given) {
    return with_open_document(docs, [&](OpenDocument& d) -> base::Result<DocumentView> {
        // The lessons are checked against the open song first; a refusal returns with the
        // arrangement unchanged.
        ORTLE_TAKE(lessons, project::normalize_lessons(d.song(), given));
        project::Arrangement arrangement = d.project.arrangement;
        arrangement.lessons = std::move(lessons);
        // This form of commit takes the finished arrangement instead of a draft and returns no
        // view, so the push follows separately.
        commit_arrangement(d, std::move(arrangement));
        return push_song_to_engine(d, docs.engine());
    });
}

// Only reads the stored lessons, so nothing is pushed; a space without a lesson answers none.
base::Result<std::optional<project::LessonLink>> lesson_at_space(Docs& docs, std::uint32_t space) {
    return with_open_document(
        docs, [&](OpenDocument& d) { return project::lesson_link_at(d.project.arrangement.lessons, space); });
}

void register_setup_commands(CommandSet& commands) {
    using Words = std::vector<project::LyricWord>;
    using Tracks = std::vector<std::uint64_t>;
    using TracksCodec = json::ListAtMost<core::editjson::max_list_items, json::Usize>;
    using Track = std::uint64_t;
    declare(commands, {"set_lyrics", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, Track track,
                            Words words) { return view_answer(set_lyrics(docs, track, words)); },
                         state<Docs>("docs"), arg<Track, json::Usize>("track"), arg<Words>("words")));
    // The answer is a record with the view inside it, not a bare view, so the command is Plain and
    // WritesDocument declares the change. name_chords and transpose_song do the same.
    declare(commands, {"set_lyrics_text", Async, Family::SongEditing, Plain, WritesDocument},
            make_handler([](Docs& docs, Track track, std::uint32_t from,
                            std::string text) { return set_lyrics_text(docs, track, from, text); },
                         state<Docs>("docs"), arg<Track, json::Usize>("track"), arg<std::uint32_t>("from"),
                         arg<std::string>("text")));
    declare(commands, {"set_chords", Async, Family::SongEditing, View},
            make_handler([](Docs& docs, Track track,
                            Words chords) { return view_answer(set_chords(docs, track, chords)); },
                         state<Docs>("docs"), arg<Track, json::Usize>("track"), arg<Words>("chords")));
    declare(commands, {"chord_name_at", Sync, Family::SongEditing, Plain},
            make_handler(
                [](Docs& docs, Track track, Track space) { return chord_name_at(docs, track, space); },
                state<Docs>("docs"), arg<Track, json::Usize>("track"), arg<Track, json::Usize>("space")));
    declare(commands, {"name_chords", Async, Family::SongEditing, Plain, WritesDocument},
            make_handler([](Docs& docs, Track track, std::optional<std::uint32_t> from,
                            std::optional<std::uint32_t> to) { return name_chords(docs, track, from, to); },
                         state<Docs>("docs"), arg<Track, json::Usize>("track"), opt<std::uint32_t>("from"),
                         opt<std::uint32_t>("to")));
    declare(commands, {"transpose_song", Async, Family::SongEditing, Plain, WritesDocument},
            make_handler(
                [](Docs& docs, std::optional<Tracks> tracks, std::int32_t semitones,
                   std::optional<bool> use_capo) {
                    // Leaving out useCapo moves the notes rather than the capos.
                    return transpose_song(docs, tracks, semitones, use_capo.value_or(false));
                },
                state<Docs>("docs"), opt<Tracks, TracksCodec>("tracks"), arg<std::int32_t>("semitones"),
                opt<bool>("useCapo")));
    declare(commands, {"song_sections", Sync, Family::SongEditing, Plain},
            make_handler([](Docs& docs) { return song_sections(docs); }, state<Docs>("docs")));
    declare(commands, {"set_sections", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, std::vector<project::SectionIn> sections) {
                    return view_answer(set_sections(docs, sections));
                },
                state<Docs>("docs"), arg<std::vector<project::SectionIn>>("sections")));
    declare(commands, {"set_lessons", Async, Family::SongEditing, View},
            make_handler(
                [](Docs& docs, std::vector<project::LessonIn> lessons) {
                    return view_answer(set_lessons(docs, lessons));
                },
                state<Docs>("docs"), arg<std::vector<project::LessonIn>>("lessons")));
    declare(commands, {"lesson_at_space", Sync, Family::MidiInput, Plain},
            make_handler([](Docs& docs, std::uint32_t space) { return lesson_at_space(docs, space); },
                         state<Docs>("docs"), arg<std::uint32_t>("space")));
    declare(commands, {"open_lesson", Sync, Family::MidiInput, Plain},
            make_handler(
                [](App& app, std::string video_id, std::optional<double> at) -> base::Result<void> {
                    // Just an id that parse_video_id accepts goes into the link, so text that
                    // isn't one never reaches the browser. The start time is optional and is
                    // turned into whole seconds.
                    const std::optional<std::string> id = project::parse_video_id(video_id);
                    if (!id)
                        return base::fail(std::string(kNotAVideoId));
                    return open_in_browser(project::watch_link(*id, project::whole_seconds(at)),
                                           app.environment());
                },
                app_handle(), arg<std::string>("videoId"), opt<double>("at")));
    // Takes a path and no Docs, so it works without an open document.
    declare(
        commands, {"file_tempo", Async, Family::Arrangement, Plain},
        make_handler([](std::string path) { return audio::file_tempo_op(path); }, arg<std::string>("path")));
}

}  // namespace ortle::desktop
