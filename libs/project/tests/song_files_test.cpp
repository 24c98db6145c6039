// Imports made into documents (the MIDI tracks of a MIDI file, the project of a score with its
// lyrics and chords placed on the read-back song, the title fallback) and the project's part in
// the song exports (text clamps, capos, names, chosen tracks, appended MIDI tracks, banks).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/rendered.hpp"
#include "ortle/project/midi_fx/imported_midi.hpp"
#include "ortle/project/songfiles/song_exports.hpp"
#include "ortle/project/songfiles/song_imports.hpp"
#include "song_builder.hpp"

namespace ortle::project {
namespace {

using core::testing::SongBuilder;

// The lists are taken by value and moved into the part, so a test can write notes and controller
// changes in place. Program 0 and the name "Keys" are used where they don't matter to the test.
core::MidiPart part_of(std::vector<core::MidiPartNote> notes, std::vector<core::MidiPartCc> cc = {},
                       std::string name = "Keys", std::uint8_t program = 0) {
    return core::MidiPart{std::move(name), std::move(notes), std::move(cc), program};
}

TEST(MidiTracksFromImport, ClipsRunFromBarLineToBarLine) {
    struct Case {
        std::vector<double> bars;
        core::MidiPart part;
        double start, length;
    };
    const std::vector<double> bars = {0, 16, 32};
    const Case cases[] = {
        {bars, part_of({{17, 3, 60, 90}}), 16, 16},
        {bars, part_of({{16, 16, 60, 90}}), 16, 16},  // the end is a bar line already
        {bars, part_of({}, {{16, 7, 100}}), 16, 16},  // one controller change at 16
        {bars, part_of({{16.0000005, 1, 60, 90}}), 16, 16},  // within the slack of a bar line
        {bars, part_of({{30, 10, 60, 90}}), 16, 32},  // past the last bar: the next multiple of 16
        {{}, part_of({{3, 2, 60, 90}}), 0, 16},
        {{}, part_of({{15, 2, 60, 90}}), 0, 32},
        {{4, 8}, part_of({{1, 1, 60, 90}}), 0, 4},  // before the first bar start: 0
    };
    // A lone controller change starts and ends on the same bar line, yet its clip still gets a
    // whole bar: 16 to 32 and not an empty clip at 16.
    for (const Case& c : cases) {
        const auto tracks = midi_tracks_from_import(std::vector<core::MidiPart>{c.part}, c.bars);
        ASSERT_EQ(tracks.size(), 1u);
        ASSERT_EQ(tracks[0].clips.size(), 1u);
        EXPECT_EQ(tracks[0].clips[0].start, c.start);
        EXPECT_EQ(tracks[0].clips[0].length, c.length);
    }
}

TEST(MidiTracksFromImport, TracksNotesAndIds) {
    const std::vector<core::MidiPart> parts = {
        // The last note end, 32.0000005, counts as the bar line at 32.
        part_of({{20, 4, 64, 0}, {17, 2, 200, 50}, {17, 15.0000005, 62, 70}, {17, 15, 60, 80}}, {{18, 7, 9}, {17, 1, 2}},
                "  Piano  ", 200),
        part_of({}, {}, "Empty"),
        part_of({{1, 1, 40, 100}}, {}, " \t"),
    };
    // The first part's earliest event is at 17, so its clip starts at 16 and positions are stored
    // from there: 17 becomes 1 and 20 becomes 4. Were the last end not taken as 32, the clip would
    // run on past that bar line.
    const auto tracks = midi_tracks_from_import(parts, std::vector<double>{0, 16, 32});
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].id, "m-1");
    EXPECT_EQ(tracks[0].name, "Piano");
    // The program is limited to 127, the highest MIDI program number; the part asked for 200.
    EXPECT_EQ(tracks[0].program, 127);
    EXPECT_FALSE(tracks[0].drums);
    ASSERT_EQ(tracks[0].clips.size(), 1u);
    const MidiClip& clip = tracks[0].clips[0];
    EXPECT_EQ(clip.id, "mc-1");
    EXPECT_EQ(clip.start, 16);
    EXPECT_EQ(clip.length, 16);
    // Sorted by position then key; the key above 127 left out; lengths cut at the clip's end;
    // velocity 0 becomes 1.
    EXPECT_EQ(clip.notes, (std::vector<MidiNote>{{1, 15, 60, 80}, {1, 15, 62, 70}, {4, 4, 64, 1}}));
    EXPECT_EQ(clip.notes[1].length, 15.0) << "cut at the clip's end";
    // The controller changes are sorted by position and shifted by the clip's start, as the notes
    // are.
    EXPECT_EQ(clip.cc, (std::vector<MidiCc>{{1, 1, 2}, {2, 7, 9}}));
    EXPECT_FALSE(clip.muted);

    EXPECT_EQ(tracks[1].id, "m-2");
    EXPECT_EQ(tracks[1].name, "Empty");
    EXPECT_TRUE(tracks[1].clips.empty()) << "a part without notes or controllers has no clip";
    EXPECT_EQ(tracks[2].id, "m-3");
    // A name of spaces and tabs counts as blank. The number in its replacement is the track's
    // place in the list, here the third, and not a count of the unnamed tracks.
    EXPECT_EQ(tracks[2].name, "MIDI 3");
    ASSERT_EQ(tracks[2].clips.size(), 1u);
    EXPECT_EQ(tracks[2].clips[0].id, "mc-2") << "the empty track used no clip id";
}

std::vector<std::uint8_t> song_bytes(const core::Song& song) {
    auto bytes = core::write_kve_song(song);
    // A failed write is recorded as a test failure and gives an empty vector, since a function
    // that returns a value can't use ASSERT_TRUE.
    EXPECT_TRUE(bytes) << bytes.error();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(ImportedSongReadBack, TitleFallsBackWhenBlank) {
    struct Case {
        std::string title, fallback, want;
    };
    const std::string long_name(150, 'n');
    // The fallback is cut to 100 characters. In the fifth case 99 letters and two accented ones of
    // two bytes each are 101 characters, and the 100 that remain take 101 bytes, so a cut by bytes
    // would split a character. The invalid byte 0xFF turns into the replacement character.
    const Case cases[] = {
        {"Kept", "File", "Kept"},
        {"", "Song", "Song"},
        {"   ", "Song", "Song"},
        {"", long_name, std::string(100, 'n')},
        {"", std::string(99, 'n') + "\xC3\xA9\xC3\xA9", std::string(99, 'n') + "\xC3\xA9"},  // characters, not bytes
        {"", "bad\xFF", "bad\xEF\xBF\xBD"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        core::Song song = core::testing::guitar_song(1, 1);
        // The title has to be set before song_bytes, because the function under test sees only the
        // written bytes and not this song.
        song.title = c.title;
        core::ImportedSong score;
        score.song_bytes = song_bytes(song);
        const auto read = imported_song_read_back(score, c.fallback);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->title, c.want);
    }
    core::ImportedSong broken;
    // Three bytes can't make up a song, so the read fails before the title matters.
    broken.song_bytes = {1, 2, 3};
    const auto refused = imported_song_read_back(broken, "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().find("Could not"), std::string::npos) << "the song reader's text alone: " << refused.error();
}

TEST(ProjectFromImport, SetUpsSectionsAndVelocities) {
    core::ImportedSong score;
    score.track_names = {"Lead", "Rhythm", "Bass"};
    // The lists may be shorter than the number of tracks: there is one capo and there are two
    // velocity lists for three names. Tracks without an entry get capo 0 and no velocities.
    score.capos = {2};
    score.sections = {{"Intro", 0}, {"Verse", 16}};
    // The places are given out of order; the project must hold them sorted by the first number and
    // then by the second, so {2, 0} comes before {2, 3} and {4, 1}.
    score.velocities = {{{core::NotePlace{4, 1}, 90}, {core::NotePlace{2, 3}, 70}, {core::NotePlace{2, 0}, 60}}, {}};
    const core::Song song = core::testing::guitar_song(3, 2);
    const Project project = project_from_import(score, song);
    ASSERT_EQ(project.tracks.size(), 3u);
    EXPECT_EQ(project.tracks[0].name, "Lead");
    EXPECT_EQ(project.tracks[0].capo, 2);
    EXPECT_EQ(project.tracks[1].capo, 0);
    EXPECT_EQ(project.tracks[2].capo, 0);
    // The import gives the tab tracks no ids, and a caller must not rely on them at this point.
    EXPECT_TRUE(project.tracks[0].id.empty());
    EXPECT_EQ(project.tracks[0].velocities, (std::vector<NoteVelocity>{{2, 0, 60}, {2, 3, 70}, {4, 1, 90}}));
    EXPECT_TRUE(project.tracks[1].velocities.empty());
    EXPECT_EQ(project.arrangement.sections,
              (std::vector<Section>{{"Intro", 0, std::nullopt, {}}, {"Verse", 16, std::nullopt, {}}}));
    EXPECT_TRUE(project.arrangement.midi_tracks.empty());
}

TEST(ProjectFromImport, LyricsAndChordsLandOnTheReadBackSpaces) {
    // Track 0: 16 plain spaces. Track 1: spaces 4–7 squeezed three into the time of two (each
    // 160 ticks), so spaces 5, 6 and 7 start at ticks 1120, 1280, 1440 and space 8 at 1600.
    SongBuilder builder;
    builder.bars(1, 16).guitar().guitar().time_pairs(1, 4, 7, 2, 3);
    const core::Song song = builder.build();
    // Guards the arithmetic that the rest of the test rests on: four plain spaces of 240 ticks
    // make 960, and one squeezed space of 160 brings space 5 to 1120.
    ASSERT_EQ(core::track_space_ticks(song.tracks[1])[5], 1120.0);

    core::ImportedSong score;
    // The positions in the score count plain spaces of 240 ticks, so position 6 means tick 1440
    // whatever the spaces of the song look like. On track 1 that is where space 7 starts, and the
    // word moves from 6 to 7.
    score.track_names = {"A", "B"};
    score.lyrics = {
        {0, 3, "three"}, {0, 1, "one"}, {0, 1, "one again"},  // sorted by space, reader's order kept
        {0, 16, "at the end"},                                 // the end tick is no space
        {1, 5, "between"},                                     // tick 1200: between two starts, dropped
        {1, 6, "six"},                                         // tick 1440: space 7 starts there
        {2, 0, "no such set-up"},
    };
    // Chords are placed less strictly than lyrics. At tick 1200 no space starts, so the lyric is
    // dropped, while the chord moves on to the next start, space 6 at 1280.
    score.chords = {
        {0, 2, "Am"}, {0, 2, "C"},   // one chord per space: the first
        {1, 5, "E"},                 // tick 1200 → the first start not below 1199: space 6 (1280)
        {1, 8, "G"},                 // tick 1920 → space 9 (1920)
        {1, 40, "past"},             // past the end: dropped
        {0, 0, "F"},
    };
    const Project project = project_from_import(score, song);
    ASSERT_EQ(project.tracks.size(), 2u);
    // Words on the same space all stay, in the order they were given, so the sort by space must be
    // stable.
    EXPECT_EQ(project.tracks[0].lyrics,
              (std::vector<LyricWord>{{1, "one"}, {1, "one again"}, {3, "three"}}));
    EXPECT_EQ(project.tracks[1].lyrics, (std::vector<LyricWord>{{7, "six"}}));
    // Of two chords on one space the first given wins: "Am" stays and "C" goes.
    EXPECT_EQ(project.tracks[0].chords, (std::vector<LyricWord>{{0, "F"}, {2, "Am"}}));
    EXPECT_EQ(project.tracks[1].chords, (std::vector<LyricWord>{{6, "E"}, {9, "G"}}));
}

TEST(ImportedDocument, EachFormatBuildsItsProject) {
    // The same score, with every kind of data filled in, is passed for each format. What is
    // missing from a project is therefore down to the format and not to the input.
    core::ImportedSong score;
    core::Song song = core::testing::guitar_song(1, 4);
    // The title is blanked before the bytes are written, so the title in each document has to come
    // from the fallback.
    song.title = "";
    score.song_bytes = song_bytes(song);
    score.track_names = {"Gtr"};
    score.capos = {3};
    score.lyrics = {{0, 0, "la"}};
    score.warnings = {"moved"};
    score.velocities = {{{core::NotePlace{0, 0}, 99}}};
    score.midi_parts = {part_of({{17, 2, 60, 90}})};

    const auto midi = imported_document(core::ImportFormat::Midi, score, "Song");
    ASSERT_TRUE(midi) << midi.error();
    EXPECT_EQ(midi->song.title, "Song");
    EXPECT_EQ(midi->warnings, std::vector<std::string>{"moved"});
    EXPECT_EQ(midi->project.tracks.at(0).capo, 0) << "a MIDI import takes no capos";
    EXPECT_TRUE(midi->project.tracks.at(0).lyrics.empty());
    // Velocities are carried over from a MIDI file, unlike capos and lyrics.
    EXPECT_EQ(midi->project.tracks.at(0).velocities.size(), 1u);
    ASSERT_EQ(midi->project.arrangement.midi_tracks.size(), 1u);
    EXPECT_EQ(midi->project.arrangement.midi_tracks[0].clips.at(0).start, 16) << "laid against the song's bar lines";

    // These two score formats take the capos and lyrics that a MIDI import leaves out, and leave
    // out the MIDI parts that it takes.
    for (const auto format : {core::ImportFormat::MusicXml, core::ImportFormat::GuitarPro}) {
        const auto doc = imported_document(format, score, "Song");
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->project.tracks.at(0).capo, 3);
        EXPECT_EQ(doc->project.tracks.at(0).lyrics.size(), 1u);
        EXPECT_TRUE(doc->project.arrangement.midi_tracks.empty()) << "the MIDI parts are dropped";
    }
    // A text tab keeps the least: the track names are used, while capos, velocities and lyrics in
    // the score are ignored.
    const auto text = imported_document(core::ImportFormat::TextTab, score, "Song");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->project.tracks.at(0).name, "Gtr");
    EXPECT_EQ(text->project.tracks.at(0).capo, 0);
    EXPECT_TRUE(text->project.tracks.at(0).velocities.empty());
    EXPECT_TRUE(text->project.tracks.at(0).lyrics.empty());
}

TEST(SongExports, TextOptionsAreClamped) {
    struct Case {
        std::uint64_t width;
        std::optional<std::uint64_t> page;
        std::uint64_t want_width;
        std::optional<std::uint64_t> want_page;
    };
    // The line width is held between 30 and 160, and the lines per page between 50 and 100. A page
    // length of 0 is raised to 50 and doesn't switch pages off; only a missing value does that,
    // and it stays missing.
    const Case cases[] = {
        {10, 20, 30, 50}, {500, 250, 160, 100}, {30, 50, 30, 50}, {160, 100, 160, 100},
        {80, std::nullopt, 80, std::nullopt}, {0, 0, 30, 50},
    };
    for (const Case& c : cases) {
        const core::ExportTextOptions options = text_export_options(TextExportChoice{c.width, true, {}, c.page});
        EXPECT_EQ(options.line_width, c.want_width);
        EXPECT_EQ(options.lines_per_page, c.want_page);
        // An empty choice of tracks is passed on as an empty list, which is not the same as no
        // list at all.
        ASSERT_TRUE(options.tracks.has_value()) << "the list is always passed on";
        EXPECT_TRUE(options.tracks->empty());
        EXPECT_TRUE(options.break_at_bars);
    }
}

TEST(SongExports, CapoRaisesPitchedTracksOnly) {
    SongBuilder builder;
    builder.bars(1, 16).guitar().guitar().guitar().guitar().guitar();
    builder.track_at(1).drums = true;
    // Channels count from 0, so 9 is the channel that General MIDI keeps for percussion. Such a
    // track is treated as drums even though its drums flag is off.
    builder.track_at(2).midi_channel = 9;
    // 126 plus the capo of 2 would be 128, one more than the limit.
    builder.track_at(3).transpose = 126;
    const core::Song song = builder.build();
    Project project;
    // There are five tracks in the song but four set-ups, so the last track has no capo to apply.
    project.tracks.resize(4);
    for (auto& setup : project.tracks) setup.capo = 2;
    const auto raised = capo_song(song, project);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->tracks[0].transpose, 2);
    EXPECT_EQ(raised->tracks[1].transpose, 0) << "drums";
    EXPECT_EQ(raised->tracks[2].transpose, 0) << "channel 9";
    EXPECT_EQ(raised->tracks[3].transpose, 127) << "at most 127";
    EXPECT_EQ(raised->tracks[4].transpose, 0) << "no set-up";
    // The raised song is a copy; the one passed in must keep its transpose.
    EXPECT_EQ(song.tracks[0].transpose, 0);
    project.tracks.assign(4, TrackSetup{});
    EXPECT_FALSE(capo_song(song, project)) << "no capo: the song itself";
}

TEST(SongExports, MidiRenderNamesChoosesAndAppends) {
    SongBuilder builder;
    builder.bars(2, 16).guitar().guitar().fret(0, 0, 0, 3).fret(1, 4, 0, 5);
    builder.track_at(0).bank = 3;
    const core::Song song = builder.build();
    Project project;
    project.tracks.resize(2);
    project.tracks[0].name = "Lead";
    project.tracks[1].name = "   ";
    MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    // The clip starts at 16 and its note at 0 within the clip, so the note sounds from space 16 to
    // 32. At 240 ticks a space that is 3840 to 7680.
    keys.clips.push_back(MidiClip{"mc-1", 16, 16, {{0, 16, 60, 90}}, {}, false});
    project.arrangement.midi_tracks.push_back(keys);

    // A render without the project serves as the reference, so the renderer's own track names
    // don't have to be spelled out here.
    const core::RenderedSong plain = core::render_for_midi_export(song, {});
    // A choice left at its defaults exports all the song's tracks, followed by the arrangement's
    // MIDI tracks.
    const core::RenderedSong all = midi_export_render(song, project, MidiExportChoice{});
    ASSERT_EQ(all.tracks.size(), 3u);
    EXPECT_EQ(all.tracks[0].name, "Lead");
    EXPECT_EQ(all.tracks[1].name, plain.tracks[1].name) << "a blank name leaves the renderer's";
    EXPECT_EQ(all.tracks[2].name, "Keys");
    ASSERT_EQ(all.tracks[2].notes.size(), 1u);
    EXPECT_EQ(all.tracks[2].notes[0].start, 16u * 240u);
    EXPECT_EQ(all.tracks[2].notes[0].end, 32u * 240u);
    for (const auto& track : all.tracks)
        for (const auto& note : track.notes) EXPECT_GE(all.length, note.end) << "no note is cut off by the length";
    for (const auto& track : all.tracks)
        for (const auto& e : track.events) EXPECT_FALSE(e.event.has_bank) << "banks dropped";

    MidiExportChoice banks;
    banks.include_banks = true;
    // Track 0 was given bank 3 above. The same render without include_banks carried no bank
    // events, so the flag alone decides whether they are kept.
    const core::RenderedSong with_banks = midi_export_render(song, project, banks);
    bool bank = false;
    for (const auto& e : with_banks.tracks[0].events) bank = bank || (e.event.has_bank && e.event.bank == 3);
    EXPECT_TRUE(bank);

    struct Case {
        std::vector<std::uint64_t> tracks;
        std::vector<std::string> names;
    };
    // The list picks tracks of the song by index; the MIDI track is appended whatever it says.
    // Indices past the end are ignored, a repeated one counts once, and {1, 0} still comes out in
    // song order. An empty list picks none of the song's tracks, unlike a choice that was never
    // set.
    const Case cases[] = {
        {{5}, {"Keys"}},
        {{}, {"Keys"}},
        {{1, 1, 9}, {plain.tracks[1].name, "Keys"}},
        {{1, 0}, {"Lead", plain.tracks[1].name, "Keys"}},
    };
    for (const Case& c : cases) {
        MidiExportChoice choice;
        choice.tracks = c.tracks;
        const core::RenderedSong render = midi_export_render(song, project, choice);
        std::vector<std::string> names;
        for (const auto& track : render.tracks) names.push_back(track.name);
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace ortle::project
