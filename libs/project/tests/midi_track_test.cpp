/*
 * Checks how a MIDI track and its patch are read from and written to JSON, and how the track is
 * turned into timed playback events. The JSON half covers defaults, key order, refusals and round
 * trips, and that clips and launcher slots read the same notes. The playback half follows notes
 * and moves into ticks, bakes MIDI effects into the clips, and hands out channels, where the tab
 * tracks' channels are taken first and the pool of the rest goes round the MIDI tracks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/core/song/rendered.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/midi/midi_track.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/session/slot_content.hpp"
#include "project_json_checks.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

// A track with values away from their defaults, so that a member lost in writing or reading shows
// up as a difference. Program 200, key 128 and velocity 0 lie outside what can be played, yet JSON
// has to carry them unchanged.
MidiTrack full_track() {
    MidiTrack t;
    t.id = "m-1";
    t.name = "Keys";
    t.color = "#123456";
    t.source = MidiOut{"Synth", 3};
    t.program = 200;
    t.drums = true;
    t.mix.volume = 100;
    t.mix.pan = 20;
    t.mix.mute = true;
    EffectSpec fx;
    fx.id = "fx-1";
    fx.kind = "dyn.compressor";
    fx.params = {{"ratio", 4}};
    t.effects = {fx};
    t.midi_effects = {MidiEffect{"mfx-1", "midi.chord", {{"shift1", 4}}, true}};
    AutomationPoint p;
    p.space = 4;
    p.effect = "mix";
    p.param = "volume";
    p.value = 90;
    t.automation = {p};
    t.routing.output = "b-1";
    t.clips = {MidiClip{"mc-1", 4, 16.5, {{1.5, 0.5, 60, 100}, {0, 1, 128, 0}}, {{2, 7, 127}}, false},
               MidiClip{"mc-2", 32, 8, {}, {}, true}};
    return t;
}

using project::testing::expect_round_trips;

}  // namespace

TEST(MidiTrackJson, DefaultTrackAndKeyOrder) {
    const auto t = json::read_text<MidiTrack>("{}");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, MidiTrack{});
    EXPECT_TRUE(std::holds_alternative<BuiltIn>(t->source));
    // An empty list of MIDI effects is left out of the text entirely, while the other empty lists
    // are written as [] and unset values as null.
    EXPECT_EQ(json::write_compact(*t),
              R"({"id":"","name":"","color":null,"source":{"type":"builtIn"},"program":0,"drums":false,)"
              R"("mix":{"volume":null,"pan":null,"mute":false,"solo":false},"effects":[],"automation":[],)"
              R"("routing":{"output":null,"sends":[]},"clips":[]})");
    MidiTrack one;
    one.midi_effects = {MidiEffect{"", "midi.chord", {}, false}};
    const std::string text = json::write_compact(one);
    // Once there is an effect, its key has a fixed place between effects and automation. The text
    // is compared, so order counts.
    EXPECT_NE(text.find(R"("effects":[],"midiEffects":[{"id":"","kind":"midi.chord","params":{},"bypass":false}],"automation")"),
              std::string::npos)
        << text;

    const auto clip = json::read_text<MidiClip>(R"({"start":8})");
    ASSERT_TRUE(clip);
    EXPECT_EQ(*clip, (MidiClip{"", 8, 0, {}, {}, false}));
    EXPECT_EQ(json::write_compact(*clip), R"({"id":"","start":8.0,"length":0.0,"notes":[],"cc":[],"muted":false})");
}

TEST(MidiTrackJson, ValuesAndRefusals) {
    // Unknown keys are skipped together with whatever is nested in them, and an empty array is a
    // note of zeros. Neither may disturb the members that follow.
    auto t = json::read_text<MidiTrack>(R"({"program":128,"foo":[1,{"a":2}],"clips":[{"notes":[[1.5,0.5,60,100],[]],"bar":1}]})");
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(t->program, 128);
    EXPECT_EQ(t->clips[0].notes, (std::vector<MidiNote>{{1.5, 0.5, 60, 100}, {0, 0, 0, 0}}));
    t = json::read_text<MidiTrack>(R"({"program":200,"color":null,"midiEffects":[{"params":{"rate":2}}]})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->color, std::nullopt);
    EXPECT_EQ(t->midi_effects[0].params.at("rate"), 2.0f);

    // Program and key are read as integers from 0 to 255. A number with a decimal point is refused
    // even when it is whole, as 60.0 is, and null is refused too, although a colour may be null.
    project::testing::expect_refusals<MidiTrack>({
        {R"({"program":256})", "invalid value: integer `256`, expected u8"},
        {R"({"program":300})", "invalid value: integer `300`, expected u8"},
        {R"({"program":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"program":1.5})", "invalid type: floating point `1.5`, expected u8"},
        {R"({"program":60.0})", "invalid type: floating point `60.0`, expected u8"},
        {R"({"program":null})", "invalid type: null, expected u8"},
        {R"({"drums":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"clips":[{"muted":1}]})", "invalid type: integer `1`, expected a boolean"},
        {R"({"clips":[{"notes":[{"key":256}]}]})", "invalid value: integer `256`, expected u8"},
        {R"({"clips":[{"notes":[{"key":60.0}]}]})", "invalid type: floating point `60.0`, expected u8"},
        {R"({"clips":{}})", "invalid type: map, expected a sequence"},
        {R"({"source":null})", "invalid type: null, expected internally tagged enum SoundSource"},
    });
    // A repeated key is refused when read from text; a parsed value holds the key once.
    EXPECT_EQ(project::testing::text_outcome<MidiTrack>(R"({"name":"a","name":"b"})"), "duplicate field `name`");
    // Five values in a note of a clip read from text: trailing characters; in slot content,
    // which is gathered first, the invalid-length error.
    const auto clip = json::read_text<MidiClip>(R"({"notes":[[1,2,3,4,5]]})");
    ASSERT_FALSE(clip);
    // The sentence goes on after these 19 characters, so only its beginning is compared.
    EXPECT_EQ(clip.error().substr(0, 19), "trailing characters");
    const auto slot = json::read_text<SlotContent>(R"({"type":"midi","notes":[[1,2,3,4,5]]})");
    ASSERT_FALSE(slot);
    // 49 is the length of the expected beginning; anything after it is ignored here.
    EXPECT_EQ(slot.error().substr(0, 49), "invalid length 5, expected 4 elements in sequence");

    // An integer start is written back as a float; a key of 128 reads and writes unchanged.
    const auto c = json::read_text<MidiClip>(R"({"start":4,"notes":[{"key":128}]})");
    ASSERT_TRUE(c);
    EXPECT_EQ(json::write_compact(*c),
              R"({"id":"","start":4.0,"length":0.0,"notes":[{"at":0.0,"length":0.0,"key":128,"velocity":0}],"cc":[],"muted":false})");
}

TEST(MidiTrackJson, SameNotesFromAClipAndASlot) {
    const auto clip = json::read_text<MidiClip>(R"({"notes":[{"at":1,"length":2,"key":60,"velocity":9}],"cc":[[1,7,64]]})");
    // The type comes last on purpose: the notes are met before it is known that this is MIDI
    // content, so they must be gathered first and must still read the same as in a clip.
    const auto slot = json::read_text<SlotContent>(R"({"notes":[{"at":1,"length":2,"key":60,"velocity":9}],"cc":[[1,7,64]],"type":"midi"})");
    ASSERT_TRUE(clip);
    ASSERT_TRUE(slot);
    EXPECT_EQ(clip->notes, std::get<MidiContent>(*slot).notes);
    EXPECT_EQ(clip->cc, std::get<MidiContent>(*slot).cc);
}

TEST(MidiTrackJson, RoundTripsInEveryForm) {
    const MidiTrack t = full_track();
    expect_round_trips(t);
    expect_round_trips(t.clips[0]);
    expect_round_trips(t.midi_effects[0]);
    expect_round_trips(MidiTrack{});
}

TEST(MidiTrackPatchJson, NotGivenAbsentOrNull) {
    auto p = json::read_value<MidiTrackPatch>(*json::parse_text("{}"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, MidiTrackPatch{});
    // Null and absent mean the same in a patch: leave the member alone. Null therefore cannot
    // remove a colour; patch_midi_track takes an empty string for that.
    p = json::read_value<MidiTrackPatch>(*json::parse_text(R"({"color":null,"program":null,"midiEffects":null})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, MidiTrackPatch{});
    p = json::read_value<MidiTrackPatch>(*json::parse_text(R"({"name":"Keys"})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Keys");
    EXPECT_FALSE(p->program);
    p = json::read_value<MidiTrackPatch>(*json::parse_text(R"({"midiEffects":[{"kind":"midi.chord"}],"drums":true})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->midi_effects->at(0).kind, "midi.chord");
    EXPECT_EQ(p->drums, true);
    const auto short_array = json::read_value<MidiTrackPatch>(*json::parse_text(R"(["a",null])"));
    ASSERT_FALSE(short_array);
    // The array form of a patch must have all nine elements. This is stricter than for a note,
    // where an empty array is filled with defaults.
    EXPECT_EQ(short_array.error(), "invalid length 2, expected struct MidiTrackPatch with 9 elements");
    const auto bad = json::read_value<MidiTrackPatch>(*json::parse_text(R"({"program":128.5})"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "invalid type: floating point `128.5`, expected u8");
}

TEST(MidiPlayback, NotesEventsAndChannel) {
    MidiTrack t;
    t.name = "Keys";
    t.program = 200;
    t.mix.pan = 64;
    // Playback counts 240 ticks to a space from the song's start. The first note is at (4 + 0) ×
    // 240 = 960. The second is at 7.5 × 240 = 1800 and is cut at the clip's end, 8 × 240 = 1920,
    // though its own length would take it to 2280. The other four notes of this clip are dropped.
    t.clips = {MidiClip{"mc-1", 4, 4,
                        {{0, 1, 60, 0},      // velocity 0 plays as 1
                         {3.5, 2, 62, 200},  // cut at the clip's end, velocity 127
                         {4, 1, 64, 100},    // at the clip's length: silent
                         {1, 0, 65, 100},    // no length
                         {1, 1, 128, 100},   // no such key
                         {-1, 3, 67, 100}},  // before the clip
                        {{1, 300 % 256, 255}, {4, 7, 1}},
                        false},
               MidiClip{"mc-2", 0, 4, {{0, 1, 70, 100}}, {}, true},   // muted
               MidiClip{"mc-3", 0, 0, {{0, 1, 71, 100}}, {}, false}}; // no length
    const MidiPlaybackTrack p = midi_track_playback(t, 3);
    EXPECT_EQ(p.name, "Keys");
    EXPECT_EQ(p.channel, 3);
    // Program, pan and one controller move. The volume is unset and sends nothing, and the move at
    // 4 sits on the clip's end and is left out.
    ASSERT_EQ(p.events.size(), 3u);
    // The stored program of 200 is lowered to 127 only here, on the way to playback.
    EXPECT_EQ(p.events[0], (TimedEvent{0, TimedEvent::ProgramChange, 127, 0}));
    EXPECT_EQ(p.events[1], (TimedEvent{0, TimedEvent::Pan, 64, 0}));
    // The move lies at (4 + 1) × 240 = 1200. Its controller is 300 % 256 = 44, and its value of
    // 255 is limited to 127.
    EXPECT_EQ(p.events[2], (TimedEvent{1200, TimedEvent::Controller, 44, 127}));
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.notes[0].start, 960u);
    EXPECT_EQ(p.notes[0].end, 1200u);
    EXPECT_EQ(p.notes[0].velocity, 1);
    EXPECT_EQ(p.notes[1].start, 1800u);
    EXPECT_EQ(p.notes[1].end, 1920u);
    EXPECT_EQ(p.notes[1].velocity, 127);

    t.drums = true;
    t.mix.pan.reset();
    t.midi_effects = {MidiEffect{"mfx-1", "midi.chord", {}, false}};
    const MidiPlaybackTrack d = midi_track_playback(t, 3);
    // A drum track goes to channel 9 whatever channel is passed in.
    EXPECT_EQ(d.channel, 9);
    // Clearing the pan removes its event, which leaves the program and the controller move.
    EXPECT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.notes.size(), 4u);  // each note with its fifth
}

TEST(MidiPlayback, Baking) {
    MidiTrack empty;
    // False reports that there were no effects to bake.
    EXPECT_FALSE(bake_effects_into_clips(empty));

    MidiTrack t;
    t.clips = {MidiClip{"mc-1", 2, 4, {{1, 1, 60, 100}, {0, 0.5, 64, 90}}, {{0, 7, 1}}, false},
               MidiClip{"mc-2", 8, 4, {{0, 1, 61, 100}}, {}, true}};
    const MidiTrack original = t;
    // A bypassed effect is still removed and reported as baked, but the notes stay exactly as they
    // were, even in their unsorted order. The clips are thus unchanged for the second run below.
    t.midi_effects = {MidiEffect{"mfx-1", "midi.chord", {}, true}};
    EXPECT_TRUE(bake_effects_into_clips(t));
    EXPECT_TRUE(t.midi_effects.empty());
    EXPECT_EQ(t.clips, original.clips);

    // The effects run in list order: the chord adds a note 12 keys up, then the length effect
    // stretches the old and the new notes alike. The scale of 100 acts as a factor of 4, so a
    // length of 1 would become 4 and is cut to 4 - 1 = 3 at the clip's end.
    t.midi_effects = {MidiEffect{"mfx-1", "midi.chord", {{"shift1", 12}}, false},
                      MidiEffect{"mfx-2", "midi.length", {{"scale", 100}}, false}};
    EXPECT_TRUE(bake_effects_into_clips(t));
    EXPECT_TRUE(t.midi_effects.empty());
    const std::vector<MidiNote> expected = {{0, 2, 64, 90},     // 0.5 × 4 = 2 spaces
                                            {0, 2, 76, 77},     // added octave, round(90 × 0.85)
                                            {1, 3, 60, 100},    // cut at the clip's end
                                            {1, 3, 72, 85}};
    // The notes come out sorted by position and then key, although the clip held the later note
    // first.
    EXPECT_EQ(t.clips[0].notes, expected);
    // MIDI effects are applied to notes; the controller moves pass through untouched.
    EXPECT_EQ(t.clips[0].cc, original.clips[0].cc);
    EXPECT_EQ(t.clips[1], original.clips[1]);  // muted clips keep their notes
}

// The channel pool from the tab tracks' channels.
TEST(MidiPlayback, ChannelPool) {
    struct Case {
        std::vector<std::uint8_t> tab;
        std::vector<std::uint8_t> pool;
    };
    const std::vector<std::uint8_t> all_but_9 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};
    std::vector<std::uint8_t> every_channel;
    for (std::uint8_t c = 0; c < 16; ++c) every_channel.push_back(c);
    // The pool is the 16 channels without those in use and without 9, in ascending order. A
    // channel used twice, like 15, is taken out once. When nothing is left, the pool falls back to
    // the 15 channels other than 9 instead of being empty, so a MIDI track still gets a channel.
    const Case cases[] = {
        {{}, all_but_9},
        {{0, 1, 9}, {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}},
        {{15, 15, 3}, {0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
        {all_but_9, all_but_9},      // nothing left: shared with the tab tracks
        {every_channel, all_but_9},
    };
    for (const Case& c : cases) EXPECT_EQ(midi_channel_pool(c.tab), c.pool);
}

namespace {

MidiTrack named_midi_track(std::string name, bool drums) {
    MidiTrack t;
    // The id has to be built before the name is moved from on the next line.
    t.id = "m-" + name;
    t.name = std::move(name);
    t.drums = drums;
    t.clips = {MidiClip{"mc-1", 0, 4, {{0, 1, 60, 100}}, {}, false}};
    return t;
}

std::vector<std::uint8_t> channels_of(const std::vector<MidiPlaybackTrack>& tracks) {
    std::vector<std::uint8_t> out;
    for (const MidiPlaybackTrack& t : tracks) out.push_back(t.channel);
    return out;
}

}  // namespace

// Tab tracks take their channels first; MIDI tracks go round the rest, drum tracks on 9.
TEST(MidiPlayback, MidiTracksInTheSong) {
    // The tab tracks hold 0 and 1, and the drum track does not keep 2 from being given out, so the
    // three MIDI tracks get 2, 3 and 4.
    core::Song song = core::testing::guitar_song(3, 1);
    song.tracks[0].midi_channel = 0;
    song.tracks[1].midi_channel = 1;
    song.tracks[2].drums = true;
    const std::vector<MidiTrack> three = {named_midi_track("A", false), named_midi_track("B", false),
                                          named_midi_track("C", false)};
    EXPECT_EQ(channels_of(midi_tracks_to_song(three, song)), (std::vector<std::uint8_t>{2, 3, 4}));

    // Every channel taken by tab tracks: the pool of 15 is shared and wraps round.
    core::Song full = core::testing::guitar_song(16, 1);
    for (std::uint8_t c = 0; c < 16; ++c) full.tracks[c].midi_channel = c;
    std::vector<MidiTrack> many;
    // Seventeen tracks over a pool of 15 make the last two start again at 0 and 1.
    for (int i = 0; i < 17; ++i) many.push_back(named_midi_track(std::to_string(i), false));
    EXPECT_EQ(channels_of(midi_tracks_to_song(many, full)),
              (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 1}));

    // Pool [0, 1, 2]: A 0, B (drums) 9 without using a channel, C 1, D 2, E 0.
    core::Song twelve = core::testing::guitar_song(12, 1);
    // The first six tab tracks take 3 to 8 and the other six take 10 to 15. Stepping over 9 leaves
    // exactly 0, 1 and 2.
    for (std::uint8_t i = 0; i < 12; ++i) twelve.tracks[i].midi_channel = static_cast<std::uint8_t>(i < 6 ? i + 3 : i + 4);
    ASSERT_EQ(midi_channel_pool(core::used_midi_channels(twelve)), (std::vector<std::uint8_t>{0, 1, 2}));
    const std::vector<MidiTrack> five = {named_midi_track("A", false), named_midi_track("B", true),
                                         named_midi_track("C", false), named_midi_track("D", false),
                                         named_midi_track("E", false)};
    const std::vector<MidiPlaybackTrack> out = midi_tracks_to_song(five, twelve);
    // If the drum track used up a place in the pool, C would get 2 instead of 1.
    EXPECT_EQ(channels_of(out), (std::vector<std::uint8_t>{0, 9, 1, 2, 0}));
    EXPECT_EQ(out[1].name, "B");
    EXPECT_TRUE(out[1].drums);
    // A track in the song must play exactly as it does alone on the same channel, so the whole
    // playback track is compared and not just its channel.
    EXPECT_EQ(out[0], midi_track_playback(five[0], 0));

    EXPECT_TRUE(midi_tracks_to_song({}, song).empty());
}
