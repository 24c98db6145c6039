/*
 * Pins the debug text, names, positions and value behaviour of Edit, which wraps one operation
 * struct in its variant member op. Most checks build an operation struct, convert it to Edit and
 * compare what debug_text, edit_name or the equality operators give with a literal. The order of
 * the operations is read through op.index(), and effect kinds are mapped to number codes and back.
 * No state is shared between the tests.
 */
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/song/text_form.hpp"

#include <gtest/gtest.h>

namespace ortle::core {
namespace {

TEST(EditText, VariantsReadAsTheirFields) {
    struct Case {
        Edit edit;
        const char* text;
    };
    SongInfo info;
    // The tab and the backslash have to come out escaped inside the quotes. Artist is the one
    // member set here, so the expected text shows None for the other four.
    info.artist = "Ana\tB\\";
    // Characters are held as byte codes and print as numbers: 'h' gives 104 and 'A' gives 65. A
    // scale keeps its fraction, so 2.0f prints as 2.0, and a small one such as 1.5e-5f switches to
    // exponent form. An operation without fields prints as its bare name, with no braces.
    const Case cases[] = {
        {Edit::SetNote{0, 12, 2, NoteValue::Fret{5}}, "SetNote { track: 0, space: 12, string: 2, value: Fret(5) }"},
        {Edit::SetTechnique{1, 2, 3, std::nullopt}, "SetTechnique { track: 1, space: 2, string: 3, technique: None }"},
        {Edit::SetTechnique{1, 2, 3, std::uint8_t{'h'}},
         "SetTechnique { track: 1, space: 2, string: 3, technique: Some(104) }"},
        {Edit::SetText{0, 4, TextLine::Bottom, std::uint8_t{'A'}},
         "SetText { track: 0, space: 4, line: Bottom, ch: Some(65) }"},
        {Edit::Clear{{}, 0, 16, true}, "Clear { tracks: [], from: 0, to: 16, effects: true }"},
        {Edit::InsertSpaces{{0, 2}, 4, 8}, "InsertSpaces { tracks: [0, 2], at: 4, count: 8 }"},
        {Edit::DeleteSpaces{{1}, 18446744073709551615u, 1},
         "DeleteSpaces { tracks: [1], at: 18446744073709551615, count: 1 }"},
        {Edit::MoveNoteString{0, 1, 2, true}, "MoveNoteString { track: 0, space: 1, string: 2, up: true }"},
        {Edit::Paste{0, 3, {Clip{4, {0x81}, {{NotePlace{0, 0}, 7}}}}},
         "Paste { track: 0, at: 3, clip: [Clip { strings: 4, slots: [129], velocities: "
         "{NotePlace { space: 0, string: 0 }: 7} }] }"},
        {Edit::AddBarLine{16}, "AddBarLine { space: 16 }"},
        {Edit::RemoveBarLine{8}, "RemoveBarLine { space: 8 }"},
        {Edit::SetBarLine{8, true, false, std::uint8_t{3}},
         "SetBarLine { space: 8, double: true, open_repeat: false, close_repeat: Some(3) }"},
        {Edit::AddBars{2, 16}, "AddBars { count: 2, spaces: 16 }"},
        {Edit::RemoveUnusedBars{}, "RemoveUnusedBars"},
        {Edit::RemoveBarsAfter{32}, "RemoveBarsAfter { space: 32 }"},
        {Edit::SetTrackEffect{0, 4, EffectKind::PitchBend, 65535},
         "SetTrackEffect { track: 0, space: 4, kind: PitchBend, value: 65535 }"},
        {Edit::RemoveTrackEffect{0, 4, EffectKind::StrokeDown},
         "RemoveTrackEffect { track: 0, space: 4, kind: StrokeDown }"},
        {Edit::AddTrack{InstrumentKind::Guitar{7}, std::nullopt},
         "AddTrack { kind: Guitar { strings: 7 }, after: None }"},
        {Edit::AddTrack{InstrumentKind::Banjo{}, 2}, "AddTrack { kind: Banjo, after: Some(2) }"},
        {Edit::DeleteTrack{3}, "DeleteTrack { track: 3 }"},
        {Edit::MoveTrack{0, 2}, "MoveTrack { from: 0, to: 2 }"},
        {Edit::SetSongInfo{info},
         R"(SetSongInfo(SongInfo { title: None, artist: Some("Ana\tB\\"), album: None, transcribed_by: None, comment: None }))"},
        {Edit::SetTempo{500}, "SetTempo { bpm: 500 }"},
        {Edit::SetTimeRegion{0, 0, 3, 3, 2}, "SetTimeRegion { track: 0, from: 0, to: 3, spaces: 3, in_time_of: 2 }"},
        {Edit::RemoveTimeRegion{1, 2, false}, "RemoveTimeRegion { track: 1, space: 2, portion: false }"},
        {Edit::ShiftBarLines{16, -4}, "ShiftBarLines { at: 16, count: -4 }"},
        {Edit::RecreateBarLines{12}, "RecreateBarLines { every: 12 }"},
        {Edit::SetVelocity{0, {{12, 3}, {13, 0}}, VelocityChange::Scale{2.0f}},
         "SetVelocity { track: 0, notes: [(12, 3), (13, 0)], change: Scale(2.0) }"},
        {Edit::SetVelocity{0, {}, VelocityChange::Add{-10}}, "SetVelocity { track: 0, notes: [], change: Add(-10) }"},
        {Edit::SetVelocity{0, {}, VelocityChange::Set{100}}, "SetVelocity { track: 0, notes: [], change: Set(100) }"},
        {Edit::SetVelocity{0, {}, VelocityChange::Scale{1.5e-5f}},
         "SetVelocity { track: 0, notes: [], change: Scale(1.5e-5) }"},
        {Edit::SetVelocity{0, {}, VelocityChange::Clear{}}, "SetVelocity { track: 0, notes: [], change: Clear }"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every row that differs.
    for (const auto& c : cases) EXPECT_EQ(debug_text(c.edit), c.text);
}

TEST(EditText, TrackPropsNested) {
    TrackProps props;
    // A negative channel is a present value and prints as Some(-1); a member left unset prints as
    // None.
    props.midi_channel = -1;
    props.pitch_bend = -3000;
    const std::string text = debug_text(Edit(Edit::SetTrackProps{2, props}));
    // With a start of 0, rfind can match nowhere but at the beginning, so this is a prefix test.
    EXPECT_EQ(text.rfind("SetTrackProps { track: 2, props: TrackProps { instrument_kind: None, ", 0), 0u);
    EXPECT_NE(text.find("pitch_bend: Some(-3000)"), std::string::npos);
    EXPECT_NE(text.find("midi_channel: Some(-1)"), std::string::npos);
}

TEST(EditNames, InDeclaredOrder) {
    EXPECT_EQ(edit_name(Edit::SetNote{}), "SetNote");
    EXPECT_EQ(edit_name(Edit::SetVelocity{}), "SetVelocity");
    // Positions count from zero, so an alternative inserted or moved ahead of this one shifts the
    // number.
    EXPECT_EQ(Edit(Edit::SetVelocity{}).op.index(), 26u);
    EXPECT_EQ(Edit(Edit::RemoveUnusedBars{}).op.index(), 12u);
}

TEST(EditValue, CopyAndEquality) {
    Clip first{6, std::vector<std::uint8_t>(40, 0x85), {{NotePlace{1, 2}, 64}}};
    Clip second{4, std::vector<std::uint8_t>(20, 17), {}};
    const Edit paste = Edit::Paste{1, 8, {first, second}};
    Edit copy = paste;
    EXPECT_EQ(copy, paste);
    // Changes one slot deep inside the copy. If the two edits shared their clips, the last check
    // would find 18 in paste too.
    std::get<Edit::Paste>(copy.op).clip[1].slots[0] = 18;
    EXPECT_NE(copy, paste);
    EXPECT_EQ(std::get<Edit::Paste>(paste.op).clip[1].slots[0], 17);

    EXPECT_NE(Edit(Edit::SetNote{0, 1, 2, NoteValue::Fret{5}}), Edit(Edit::SetNote{0, 1, 2, NoteValue::Fret{6}}));
    EXPECT_NE(Edit(Edit::SetNote{0, 1, 2, NoteValue::Empty{}}), Edit(Edit::SetNote{0, 1, 2, NoteValue::Stop{}}));
    // The fields are equal here, so equality must also look at which operation is held.
    EXPECT_NE(Edit(Edit::AddBarLine{4}), Edit(Edit::RemoveBarLine{4}));
    EXPECT_EQ(Edit(Edit::SetVelocity{0, {{1, 2}}, VelocityChange::Scale{0.5f}}),
              Edit(Edit::SetVelocity{0, {{1, 2}}, VelocityChange::Scale{0.5f}}));
    // Swapping the numbers inside a note pair names another note: (1, 2) is not (2, 1).
    EXPECT_NE(Edit(Edit::SetVelocity{0, {{1, 2}}, VelocityChange::Scale{0.5f}}),
              Edit(Edit::SetVelocity{0, {{2, 1}}, VelocityChange::Scale{0.5f}}));
}

TEST(EffectKindCodes, PositionPlusOne) {
    EXPECT_EQ(effect_kind_code(EffectKind::StrokeDown), 1);
    EXPECT_EQ(effect_kind_code(EffectKind::PitchBend), 10);
    // Codes run from 1 to 10, so 0 and 11 are the nearest values outside and give an empty
    // optional.
    EXPECT_FALSE(effect_kind_from_code(0).has_value());
    EXPECT_FALSE(effect_kind_from_code(11).has_value());
    EXPECT_EQ(effect_kind_from_code(5), EffectKind::Volume);
}

}  // namespace
}  // namespace ortle::core
