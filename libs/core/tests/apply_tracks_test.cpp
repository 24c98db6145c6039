// The track, property, info, tempo, effect-change and velocity edits.

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "apply_checks.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ortle::core {
namespace {

using testing::expect_refused_unchanged;
using testing::applied;
using testing::guitar_song;
using testing::SongBuilder;

// The largest index shows where adding one would wrap to zero. The tests use it for track numbers,
// spaces and strings, which must be treated as far out of range and not as the first one.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

std::vector<EffectChangeAt> effects_of(const SongTrack& track) { return track_effect_changes_at(track); }

// The kind is turned into its stored code, since that is what the listed changes hold.
EffectChangeAt at(std::uint64_t space, EffectKind kind, std::uint16_t value) {
    return {space, effect_kind_code(kind), value};
}

// Every other property stays unset, and an unset property leaves the track's value alone.
TrackProps kind_props(InstrumentKind kind) {
    TrackProps props;
    props.instrument_kind = kind;
    return props;
}

TEST(ApplyTracks, RefusalsLeaveTheSongAsItWas) {
    // Three tracks of two 16-space bars, so the first bad track index is 3 and each track ends at
    // space 32.
    const Song song = guitar_song(3, 2);
    TrackProps five_keys;
    // Five keys for a six-string track. The next two have the right count but one key just outside
    // 0-127; the signed 16-bit type lets such values reach the check.
    five_keys.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59};
    TrackProps high_key;
    high_key.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 128};
    TrackProps negative_key;
    negative_key.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, -1};
    SongInfo euro;
    // The euro sign lies above U+00FF, so it has no place in a one-byte-per-character text. The
    // bytes ff fe below are refused for another reason: they are not valid UTF-8.
    euro.title = "Price \u20ac";
    SongInfo bad_bytes;
    bad_bytes.comment = std::string("\xff\xfe");
    struct Case {
        Edit edit;
        std::string sentence;
    };
    // Messages count tracks from one, so index 3 is reported as track 4, and the largest index as
    // 2^64, without wrapping to 0. Index 3 with five_keys expects the track sentence, which shows
    // that the track is looked up before its tuning is checked. The same nine-string guitar gets a
    // different sentence when it is added than when an existing track is changed.
    const Case cases[] = {
        {Edit::AddTrack{InstrumentKind::Guitar{9}, std::nullopt}, "Kelvane files hold up to 8 strings per track."},
        {Edit::AddTrack{InstrumentKind::Bass{200}, 0}, "Kelvane files hold up to 8 strings per track."},
        {Edit::DeleteTrack{3}, "No track 4."},
        {Edit::DeleteTrack{kLargest}, "No track 18446744073709551616."},
        {Edit::MoveTrack{3, 0}, "No track 4."},
        {Edit::SetTrackProps{3, five_keys}, "No track 4."},
        {Edit::SetTrackProps{0, five_keys}, "Give one MIDI key (0–127) per string, low string first."},
        {Edit::SetTrackProps{0, high_key}, "Give one MIDI key (0–127) per string, low string first."},
        {Edit::SetTrackProps{0, negative_key}, "Give one MIDI key (0–127) per string, low string first."},
        {Edit::SetTrackProps{0, kind_props(InstrumentKind::Guitar{9})},
         "Kelvane files hold up to 8 strings per track; 9-string tracks need the Tunvale project format."},
        {Edit::SetSongInfo{euro}, "Kelvane files store Western European characters only."},
        {Edit::SetSongInfo{bad_bytes}, "Kelvane files store Western European characters only."},
        {Edit::SetTempo{29}, "Tempo must be 30–500 BPM."},
        {Edit::SetTempo{501}, "Tempo must be 30–500 BPM."},
        {Edit::SetTempo{0}, "Tempo must be 30–500 BPM."},
        // The tempo of a tempo change is checked before the track is looked up.
        {Edit::SetTrackEffect{99, 0, EffectKind::Tempo, 29}, "Tempo must be 30–500 BPM."},
        {Edit::SetTrackEffect{0, 0, EffectKind::Tempo, 501}, "Tempo must be 30–500 BPM."},
        {Edit::SetTrackEffect{99, 0, EffectKind::Volume, 3}, "No track 100."},
        {Edit::SetTrackEffect{0, 32 + 4097, EffectKind::Pan, 3}, "That position is far past the end of the track."},
        {Edit::SetTrackEffect{0, kLargest, EffectKind::Pan, 3}, "That position is far past the end of the track."},
        {Edit::RemoveTrackEffect{3, 0, EffectKind::Pan}, "No track 4."},
        {Edit::SetVelocity{3, {{0, 0}}, VelocityChange::Set{50}}, "No track 4."},
        {Edit::SetVelocity{0, {}, VelocityChange::Set{50}}, "Select notes to change their velocity."},
    };
    for (const auto& c : cases) expect_refused_unchanged(song, c.edit, c.sentence);

    // These two refusals depend on the number of tracks, so they need songs of their own: one
    // already full and one with a single track.
    expect_refused_unchanged(guitar_song(255, 1), Edit::AddTrack{InstrumentKind::Banjo{}, std::nullopt},
                             "A song holds at most 255 tracks.");
    expect_refused_unchanged(guitar_song(1, 1), Edit::DeleteTrack{0}, "A song needs at least one track.");
}

TEST(ApplyTracks, AddTrackPlacesANewTrackOfTheSongsLength) {
    Song song = guitar_song(2, 3);
    // Marks the old second track, so the check after the loop can see that it was pushed to index
    // 2.
    song.tracks[1].program = 5;
    struct Case {
        std::optional<std::uint64_t> after;
        std::size_t index;
    };
    // No position means at the end. Otherwise the new track goes right after the given one, and a
    // position past the last track counts as the end. With kLargest, adding one before limiting
    // the value would wrap to 0 and put the track first.
    const Case cases[] = {{std::nullopt, 2}, {0, 1}, {1, 2}, {2, 2}, {99, 2}, {kLargest, 2}, {kLargest - 1, 2}};
    for (const auto& c : cases) {
        const Song added = applied(song, Edit::AddTrack{InstrumentKind::Drums{}, c.after});
        ASSERT_EQ(added.tracks.size(), 3u);
        // A new track gets the length of the song, 3 * 16 = 48 spaces, not some fixed length.
        EXPECT_EQ(added.tracks[c.index], new_track(InstrumentKind::Drums{}, 48)) << c.index;
    }
    EXPECT_EQ(applied(song, Edit::AddTrack{InstrumentKind::Bass{5}, 0}).tracks[2].program, 5);
    // Both limits are inclusive: the 255th track and eight strings are accepted.
    EXPECT_EQ(applied(guitar_song(254, 1), Edit::AddTrack{InstrumentKind::Guitar{8}, std::nullopt}).tracks.size(), 255u);

    // A song longer than a track can hold gets no new track.
    SongBuilder long_song;
    // The two bars together are twice as long as one track may be.
    long_song.bars(2, kMaxTrackSpaces);
    expect_refused_unchanged(long_song.build(), Edit::AddTrack{InstrumentKind::Banjo{}, std::nullopt},
                             "A track can hold at most 838860 spaces.");
}

TEST(ApplyTracks, DeleteAndMoveTracks) {
    Song song = guitar_song(3, 1);
    // The program number serves as the track's identity, so the order after an edit can be read
    // off as a list.
    for (std::uint8_t i = 0; i < 3; ++i) song.tracks[i].program = i;
    const auto programs = [](const Song& s) {
        std::vector<int> out;
        for (const auto& t : s.tracks) out.push_back(t.program);
        return out;
    };
    EXPECT_EQ(programs(applied(song, Edit::DeleteTrack{0})), (std::vector<int>{1, 2}));
    EXPECT_EQ(programs(applied(song, Edit::DeleteTrack{2})), (std::vector<int>{0, 1}));
    // A target past the end means the last place, also for the largest index.
    EXPECT_EQ(programs(applied(song, Edit::MoveTrack{0, 99})), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(programs(applied(song, Edit::MoveTrack{0, kLargest})), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(programs(applied(song, Edit::MoveTrack{2, 0})), (std::vector<int>{2, 0, 1}));
    // The target is the index the track has afterwards. Taking it as a gap in the old order would
    // leave track 0 where it is, since the gap before track 1 is its own place.
    EXPECT_EQ(programs(applied(song, Edit::MoveTrack{0, 1})), (std::vector<int>{1, 0, 2}));
    // Moving a track onto itself, or moving the single track of a song, is accepted and changes
    // nothing; it is not refused.
    EXPECT_EQ(applied(song, Edit::MoveTrack{1, 1}), song);
    EXPECT_EQ(applied(guitar_song(1, 1), Edit::MoveTrack{0, 5}), guitar_song(1, 1));
}

TEST(ApplyTracks, InstrumentKindClearsLostStringsAndSetsTheDefaultTuning) {
    SongBuilder builder;
    builder.bars(1, 16).guitar(8);
    for (std::uint8_t string = 0; string < 8; ++string) {
        // Every string gets a fret equal to its number, a letter and a velocity, so each kind of
        // per-string data can be checked on both sides of the cut.
        builder.fret(0, 3, string, string).letter(0, 3, string, 'h').velocity(0, 3, string, 60);
    }
    builder.text(0, 3, TextLine::Top, 'a');
    const Song eight = builder.build();

    const Song six = applied(eight, Edit::SetTrackProps{0, kind_props(InstrumentKind::Guitar{6})});
    const SongTrack& t = six.tracks[0];
    EXPECT_EQ(t.strings, 6);
    EXPECT_FALSE(t.drums);
    // Tunings are stored as offsets from the standard six-string keys, so the standard guitar is
    // all zeros.
    EXPECT_EQ(t.tuning, (std::array<std::int8_t, 8>{0, 0, 0, 0, 0, 0, 0, 0}));
    for (std::uint8_t string = 0; string < 8; ++string) {
        const bool kept = string < 6;
        // A fretted cell is 0x80 plus the fret, and here the fret is the string number. Cells,
        // letters and velocities of strings 6 and 7 must go together, or data would stay behind on
        // strings the track no longer has.
        EXPECT_EQ(t.notes[3 * kSpaceBytes + string], kept ? 0x80 + string : 0) << int(string);
        EXPECT_EQ(t.notes[3 * kSpaceBytes + kTechniqueOffset + string], kept ? 'h' : 0) << int(string);
        EXPECT_EQ(t.velocities.contains(NotePlace{3, string}), kept) << int(string);
    }
    // Text belongs to the space and not to a string, so losing strings does not touch it. The
    // sound and the highest fret are not part of the kind either.
    EXPECT_EQ(t.notes[3 * kSpaceBytes + kTopTextByte], 'a');
    EXPECT_EQ(t.program, eight.tracks[0].program);
    EXPECT_EQ(t.highest_fret, eight.tracks[0].highest_fret);

    struct Case {
        InstrumentKind kind;
        std::uint8_t strings;
        std::array<std::int8_t, 8> tuning;
        bool drums;
    };
    // The offsets are taken from keys 40, 45, 50, 55, 59 and 64. The five-string bass, for
    // example, gives 40 - 17 = 23, then 28, 33, 38 and 59 - 16 = 43. Kinds with no default of
    // their own, such as the seven-string bass and the four-string guitar, get zeros. Zero strings
    // are accepted as well.
    const Case cases[] = {
        {InstrumentKind::Drums{}, 6, {-4, -5, -8, -9, -10, -13, 0, 0}, true},
        {InstrumentKind::Banjo{}, 5, {10, 10, 9, 7, 8, 0, 0, 0}, false},
        {InstrumentKind::Bass{5}, 5, {-17, -17, -17, -17, -16, 0, 0, 0}, false},
        {InstrumentKind::Bass{6}, 6, {-17, -17, -17, -17, -16, -16, 0, 0}, false},
        {InstrumentKind::Bass{7}, 7, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {InstrumentKind::Guitar{7}, 7, {-5, -5, -5, -5, -4, -5, 64, 0}, false},
        {InstrumentKind::Guitar{4}, 4, {0, 0, 0, 0, 0, 0, 0, 0}, false},
        {InstrumentKind::Guitar{0}, 0, {0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        const Song changed = applied(eight, Edit::SetTrackProps{0, kind_props(c.kind)});
        EXPECT_EQ(changed.tracks[0].strings, c.strings) << int(c.strings);
        EXPECT_EQ(changed.tracks[0].tuning, c.tuning) << int(c.strings);
        EXPECT_EQ(changed.tracks[0].drums, c.drums) << int(c.strings);
        // The starting track has one velocity on each of its eight strings, so the number left
        // must equal the new string count.
        EXPECT_EQ(changed.tracks[0].velocities.size(), c.strings) << int(c.strings);
    }

    // A kind with a tuning takes the tuning; offsets past the tuning keep their values.
    TrackProps with_tuning = kind_props(InstrumentKind::Bass{4});
    // 28 - 40, 33 - 45 and 38 - 50 each give -12, and key 0 gives -55. The four keys match the new
    // count of four strings, so the kind must be set before the tuning is checked.
    with_tuning.tuning = std::vector<std::int16_t>{28, 33, 38, 0};
    const Song bass = applied(eight, Edit::SetTrackProps{0, with_tuning});
    EXPECT_EQ(bass.tracks[0].tuning, (std::array<std::int8_t, 8>{-12, -12, -12, -55, -9, -9, 59, 64}));
}

TEST(ApplyTracks, InstrumentKindIsMadeBeforeABadTuningRefuses) {
    // The kind's changes stay when the tuning that follows refuses; an edit session restores them.
    TrackProps props = kind_props(InstrumentKind::Guitar{5});
    // Six keys would fit the track as it was, but the kind in the same edit has already made it
    // five strings.
    props.tuning = std::vector<std::int16_t>{40, 45, 50, 55, 59, 64};
    props.volume = 10;
    Song song = guitar_song(1, 1);
    // Index 6 is the seventh string cell, which a six-string track does not use. It must still be
    // cleared, so the clearing has to cover the cells past the new count and not stop at the old
    // one.
    song.tracks[0].notes[kSpaceBytes + 6] = 0x81;  // a stray cell on string 6
    // Applied directly, because this test needs the song as the refused edit leaves it, which the
    // unchanged-song check would reject.
    const auto result = apply_edit_to_song(song, Edit::SetTrackProps{0, props});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Give one MIDI key (0–127) per string, low string first.");
    EXPECT_EQ(song.tracks[0].strings, 5);
    EXPECT_EQ(song.tracks[0].notes[kSpaceBytes + 6], 0);
    // The volume is handled after the tuning, so the refusal comes before 10 is written.
    EXPECT_EQ(song.tracks[0].volume, 96);
}

TEST(ApplyTracks, PropertyValuesAreKeptWithinTheirRanges) {
    const Song song = guitar_song(1, 1);
    struct Case {
        TrackProps props;
        SongTrack expected;
    };
    const SongTrack plain = song.tracks[0];
    std::vector<Case> cases;
    // Each case pairs the properties to set with the change expected on a copy of the plain track.
    // Whole tracks are compared, so a property that also altered another field would fail.
    const auto add = [&](auto set_props, auto set_track) {
        Case c{TrackProps{}, plain};
        set_props(c.props);
        set_track(c.expected);
        cases.push_back(c);
    };
    add([](TrackProps& p) { p.highest_fret = 0; }, [](SongTrack& t) { t.highest_fret = 1; });
    add([](TrackProps& p) { p.highest_fret = 150; }, [](SongTrack& t) { t.highest_fret = 99; });
    add([](TrackProps& p) { p.highest_fret = 30; }, [](SongTrack& t) { t.highest_fret = 30; });
    // A channel of -1 is not raised to 0 but stored as 255, while 20 is lowered to the highest
    // channel, 15.
    add([](TrackProps& p) { p.midi_channel = -1; }, [](SongTrack& t) { t.midi_channel = 255; });
    add([](TrackProps& p) { p.midi_channel = 20; }, [](SongTrack& t) { t.midi_channel = 15; });
    add([](TrackProps& p) { p.midi_channel = 9; }, [](SongTrack& t) { t.midi_channel = 9; });
    add([](TrackProps& p) { p.pitch_bend = 3000; }, [](SongTrack& t) { t.pitch_bend = 2400; });
    add([](TrackProps& p) { p.pitch_bend = -3000; }, [](SongTrack& t) { t.pitch_bend = -2400; });
    add([](TrackProps& p) { p.transpose = 100; }, [](SongTrack& t) { t.transpose = 48; });
    add([](TrackProps& p) { p.transpose = -128; }, [](SongTrack& t) { t.transpose = -48; });
    // The program is masked to seven bits, not limited to 127: 200 - 128 = 72. The eighth bit
    // belongs to the let-ring setting.
    add([](TrackProps& p) { p.program = 200; }, [](SongTrack& t) { t.program = 72; });
    // The bit is set when let-ring is off, so false adds 0x80 to the plain program 27. When both
    // properties are given, neither may overwrite the other's bits.
    add([](TrackProps& p) { p.lets_ring = false; }, [](SongTrack& t) { t.program = 27 | 0x80; });
    add([](TrackProps& p) { p.lets_ring = false; p.program = 200; }, [](SongTrack& t) { t.program = 72 | 0x80; });
    add([](TrackProps& p) { p.bank = 200; p.volume = 128; p.pan = 0; },
        [](SongTrack& t) { t.bank = 127; t.volume = 127; t.pan = 0; });
    add([](TrackProps& p) { p.reverb = 255; p.chorus = 5; p.modulation = 127; },
        [](SongTrack& t) { t.reverb = 127; t.chorus = 5; t.modulation = 127; });
    add([](TrackProps& p) { p.display_midi_numbers = true; p.top_text = true; p.bottom_text = true; },
        [](SongTrack& t) { t.display_midi_numbers = true; t.top_text = true; t.bottom_text = true; });
    // The lowest and highest keys are both valid and fit the signed offsets: 0 - 40 = -40 and 127
    // - 64 = 63.
    add([](TrackProps& p) { p.tuning = std::vector<std::int16_t>{0, 45, 50, 55, 59, 127}; },
        [](SongTrack& t) { t.tuning = {-40, 0, 0, 0, 0, 63, 0, 0}; });
    add([](TrackProps&) {}, [](SongTrack&) {});
    for (const auto& c : cases) {
        const Song changed = applied(song, Edit::SetTrackProps{0, c.props});
        EXPECT_EQ(changed.tracks[0], c.expected);
    }
    // The let-ring bit of a program stays when only the program changes.
    Song off = song;
    off.tracks[0].program = 0x80 | 27;
    TrackProps program;
    program.program = 33;
    EXPECT_EQ(applied(off, Edit::SetTrackProps{0, program}).tracks[0].program, 0x80 | 33);
}

TEST(ApplyTracks, SongInfoAndTempo) {
    const Song song = guitar_song(1, 1);
    SongInfo info;
    info.title = "Caf\u00e9";
    // An empty text is a value and clears the comment, whereas the unset artist keeps what the
    // song had.
    info.comment = "";
    const Song named = applied(song, Edit::SetSongInfo{info});
    EXPECT_EQ(named.title, "Caf\u00e9");
    EXPECT_EQ(named.comment, "");
    EXPECT_EQ(named.artist, song.artist);

    // The fields are filled in the order title, artist, album, transcriber, comment. Five
    // different letters would reveal two texts that were swapped.
    SongInfo all{std::string("t"), std::string("a"), std::string("b"), std::string("x"), std::string("c")};
    const Song full = applied(song, Edit::SetSongInfo{all});
    EXPECT_EQ((std::vector<std::string>{full.title, full.artist, full.album, full.transcribed_by, full.comment}),
              (std::vector<std::string>{"t", "a", "b", "x", "c"}));

    // Texts are replaced one by one: a refused later text leaves the earlier ones replaced.
    SongInfo later_bad;
    later_bad.title = "First";
    // This character is above U+00FF, so the album is refused between the accepted title and the
    // comment, which is not reached.
    later_bad.album = "\u4e00";
    later_bad.comment = "never";
    Song partly = song;
    const auto refused = apply_edit_to_song(partly, Edit::SetSongInfo{later_bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(partly.title, "First");
    EXPECT_EQ(partly.album, song.album);
    EXPECT_EQ(partly.comment, song.comment);

    // The song file counts each text in 16 bits, one byte per character.
    SongInfo longest;
    longest.artist = std::string(65535, 'a');
    EXPECT_EQ(applied(song, Edit::SetSongInfo{longest}).artist.size(), 65535u);
    SongInfo too_long;
    too_long.artist = std::string(65536, 'a');
    expect_refused_unchanged(song, Edit::SetSongInfo{too_long}, "A song text holds at most 65535 characters.");
    // Characters count, not bytes: 40000 two-byte characters fit.
    SongInfo wide;
    wide.comment.emplace();
    // These take 80000 bytes in UTF-8, so a limit measured on the string's size would refuse them.
    for (int i = 0; i < 40000; ++i) wide.comment->append("\u00e9");
    EXPECT_EQ(applied(song, Edit::SetSongInfo{wide}).comment, wide.comment);

    const Song fast = applied(song, Edit::SetTempo{500});
    EXPECT_EQ(fast.tempo, 500);
    // The tempo is kept twice. The full value holds 500 while the byte holds 250; at 30 BPM both
    // are the same, so the byte is capped and not halved.
    EXPECT_EQ(fast.tempo_byte, 250);
    const Song slow = applied(song, Edit::SetTempo{30});
    EXPECT_EQ(slow.tempo, 30);
    EXPECT_EQ(slow.tempo_byte, 30);
}

TEST(ApplyTracks, SetTrackEffect) {
    SongBuilder builder;
    // Two changes share space 4, which lets the tests tell replacing one kind from replacing
    // everything on the space.
    builder.bars(1, 16).guitar().effect(0, 4, EffectKind::StrokeDown, 0).effect(0, 4, EffectKind::Pan, 10);
    const Song song = builder.build();

    // The two strokes exclude each other, so the up stroke takes the place of the down stroke
    // while Pan stays. It goes behind the changes already on that space, and its value 99 is
    // dropped to 0 because a stroke has none.
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 4, EffectKind::StrokeUp, 99}).tracks[0]),
              (std::vector<EffectChangeAt>{at(4, EffectKind::Pan, 10), at(4, EffectKind::StrokeUp, 0)}));
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 4, EffectKind::Pan, 300}).tracks[0]),
              (std::vector<EffectChangeAt>{at(4, EffectKind::StrokeDown, 0), at(4, EffectKind::Pan, 127)}));
    // The new change comes before the existing ones, so the list must be kept in order of space
    // and the distance to the next change adjusted.
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 2, EffectKind::Volume, 200}).tracks[0]),
              (std::vector<EffectChangeAt>{at(2, EffectKind::Volume, 127), at(4, EffectKind::StrokeDown, 0),
                                           at(4, EffectKind::Pan, 10)}));
    // Instrument, PitchBend and Tempo keep their wide values; the limit of 127 that Pan and Volume
    // get here would destroy them.
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 4, EffectKind::Instrument, 0x8123}).tracks[0]),
              (std::vector<EffectChangeAt>{at(4, EffectKind::StrokeDown, 0), at(4, EffectKind::Pan, 10),
                                           at(4, EffectKind::Instrument, 0x8123)}));
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 9, EffectKind::PitchBend, 0xff00}).tracks[0]).back(),
              at(9, EffectKind::PitchBend, 0xff00));
    EXPECT_EQ(effects_of(applied(song, Edit::SetTrackEffect{0, 9, EffectKind::Tempo, 500}).tracks[0]).back(),
              at(9, EffectKind::Tempo, 500));

    // A change past the end grows the track, within the position limit.
    const Song grown = applied(song, Edit::SetTrackEffect{0, 16 + 4096, EffectKind::Chorus, 5});
    EXPECT_EQ(grown.tracks[0].space_count, 16u + 4097);
    EXPECT_EQ(grown.tracks[0].time_regions->size(), (16u + 4097) * 2);
    // Distances are stored from one change to the next.
    EXPECT_EQ(grown.tracks[0].effect_changes.back().distance, 16 + 4096 - 4);

    // Removal matches the exact kind. Unlike setting a stroke, removing the up stroke leaves a
    // down stroke on the same space alone.
    EXPECT_EQ(effects_of(applied(song, Edit::RemoveTrackEffect{0, 4, EffectKind::StrokeUp}).tracks[0]),
              effects_of(song.tracks[0]));
    EXPECT_EQ(effects_of(applied(song, Edit::RemoveTrackEffect{0, 4, EffectKind::StrokeDown}).tracks[0]),
              (std::vector<EffectChangeAt>{at(4, EffectKind::Pan, 10)}));
    // Removing from a space past the end is accepted and does nothing; in particular it does not
    // lengthen the track.
    EXPECT_EQ(applied(song, Edit::RemoveTrackEffect{0, 5000, EffectKind::Pan}), song);
}

TEST(ApplyTracks, SetVelocity) {
    SongBuilder builder;
    // A note without a velocity of its own takes the volume in force at its space: the track's
    // volume on spaces 0-1, 100 from 2, 300 from 6 and 20 from 9.
    builder.bars(1, 16).guitar().effect(0, 2, EffectKind::Volume, 100).effect(0, 6, EffectKind::Volume, 300);
    builder.effect(0, 9, EffectKind::Volume, 20);
    builder.fret(0, 1, 0, 5).fret(0, 3, 0, 5).cell(0, 3, 1, NoteValue::Muted{}).fret(0, 7, 2, 0);
    // The note on space 3, string 0 is the one with a velocity of its own, 101, so it appears in
    // each expected map unless the case changes or clears it.
    builder.cell(0, 4, 0, NoteValue::Stop{}).velocity(0, 3, 0, 101).fret(0, 8, 5, 3);
    builder.track_at(0).volume = 200;
    const Song song = builder.build();
    using V = std::map<NotePlace, std::uint8_t>;
    struct Case {
        // Space and string are both 64-bit, so the cases can name strings far beyond the track's.
        // These must be skipped and not cut down to a valid string number.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
        VelocityChange change;
        V expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Results stay within 1-127, so Set 0 and a negative scale give 1. The muted note on string 1
    // counts as a note and starts from 100, giving 110. A note listed twice is changed twice: 101
    // + 10 + 10 = 121. Add 0 still writes an entry, which turns the inherited volume into the
    // note's own velocity. NaN has to be handled explicitly, since it compares false with both
    // limits.
    const Case cases[] = {
        {{{3, 1}}, VelocityChange::Add{10}, {{{3, 0}, 101}, {{3, 1}, 110}}},
        {{{1, 0}}, VelocityChange::Add{10}, {{{1, 0}, 127}, {{3, 0}, 101}}},  // track volume 200 counts as 127
        {{{7, 2}}, VelocityChange::Add{0}, {{{3, 0}, 101}, {{7, 2}, 127}}},   // a change of 300 counts as 127
        {{{3, 0}}, VelocityChange::Scale{-1.0f}, {{{3, 0}, 1}}},
        {{{3, 0}}, VelocityChange::Scale{nan}, {{{3, 0}, 1}}},
        {{{3, 0}}, VelocityChange::Scale{inf}, {{{3, 0}, 127}}},
        {{{3, 0}}, VelocityChange::Scale{0.5f}, {{{3, 0}, 51}}},  // 50.5 rounds away from zero
        {{{3, 0}}, VelocityChange::Set{0}, {{{3, 0}, 1}}},
        {{{3, 0}}, VelocityChange::Set{200}, {{{3, 0}, 127}}},
        {{{3, 0}}, VelocityChange::Add{-200}, {{{3, 0}, 1}}},
        {{{3, 0}, {3, 0}}, VelocityChange::Add{10}, {{{3, 0}, 121}}},
        {{{3, 0}}, VelocityChange::Clear{}, {}},
        {{{1, 0}}, VelocityChange::Clear{}, {{{3, 0}, 101}}},
        // Empty cells, stops, strings past the track's and spaces past its end are skipped.
        {{{0, 0}, {4, 0}, {3, 6}, {3, kLargest}, {16, 0}, {kLargest, 0}, {8, 5}},
         VelocityChange::Set{40},
         {{{3, 0}, 101}, {{8, 5}, 40}}},
    };
    for (const auto& c : cases) {
        const Edit edit = Edit::SetVelocity{0, c.notes, c.change};
        EXPECT_EQ(applied(song, edit).tracks[0].velocities, c.expected) << debug_text(edit);
    }
    // The last Volume change at or before the note decides: 20 from space 9 on.
    Song later = song;
    // Space 10 was empty, and a velocity edit skips empty cells, so the cell needs a note first;
    // 0x80 is fret 0.
    later.tracks[0].notes[10 * kSpaceBytes] = 0x80;
    EXPECT_EQ(applied(later, Edit::SetVelocity{0, {{10, 0}}, VelocityChange::Add{0}}).tracks[0].velocities.at({10, 0}),
              20);

    const std::string none = "Select notes to change their velocity.";
    // A selection in which every place is skipped is refused like an empty one: an empty cell, a
    // stop, and a space past the end. This also holds for Clear on a string the track does not
    // have.
    expect_refused_unchanged(song, Edit::SetVelocity{0, {{0, 0}, {4, 0}, {99, 0}}, VelocityChange::Set{40}}, none);
    expect_refused_unchanged(song, Edit::SetVelocity{0, {{3, 7}}, VelocityChange::Clear{}}, none);
}

}  // namespace
}  // namespace ortle::core
