// The session's shared routines (track kinds, new clips, pruning, take ids, rig numbers), the
// slot edits on a working arrangement with a fake rig catalogue of two rigs, and the readers of
// the session commands' arguments: the array lengths and the texts of each refusal.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/session/slot_edits.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {

// A MIDI clip ready to be put in a slot. new_slot_clip leaves the id empty and the row at 0, so
// both are filled in here.
SlotClip midi(std::string id, std::uint32_t row, double length = 4) {
    SlotClip c = new_slot_clip("Clip", length, MidiContent{});
    c.id = std::move(id);
    c.row = row;
    return c;
}

// Tab tracks t-1, t-2; MIDI m-1; audio a-1 (take-1); sections at 0, 16 and 48 of a 64-space song.
Project project_with_tracks() {
    Project p;
    p.tracks.resize(2);
    p.tracks[0].id = "t-1";
    p.tracks[1].id = "t-2";
    MidiTrack m;
    m.id = "m-1";
    p.arrangement.midi_tracks = {m};
    AudioTrack a;
    a.id = "a-1";
    Take take;
    take.id = "take-1";
    a.takes = {take};
    p.arrangement.audio_tracks = {a};
    // With a song of 64 spaces the sections cover 0 to 16, 16 to 48 and 48 to 64, and they stand
    // on the session rows 0, 1 and 2. The row numbers and tab ranges expected further down rest on
    // these starts.
    p.arrangement.sections = {{"Intro", 0, {}, {}}, {"Verse", 16, {}, {}}, {"Chorus", 48, {}, {}}};
    return p;
}

// The edits get only the arrangement, which doesn't hold the tab tracks, so their ids are passed
// beside it. Keep this list equal to the track ids set in project_with_tracks.
const std::vector<std::string> tabs = {"t-1", "t-2"};
constexpr std::uint32_t song = 64;

// Two rigs, "Clean" and "Heavy Lead"; the name is matched trimmed and ignoring ASCII case.
std::optional<FoundRig> two_rigs(std::string_view name) {
    for (const char* rig : {"Clean", "Heavy Lead"}) {
        std::string trimmed(name);
        while (!trimmed.empty() && trimmed.front() == ' ') trimmed.erase(0, 1);
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        std::string a = trimmed, b = rig;
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The cast to unsigned char is needed because std::tolower has undefined behaviour for a
        // negative char, which a byte above 127 can be.
        for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a != b) continue;
        EffectSpec fx;
        fx.kind = "amp.amp";
        // The result carries the catalogue's spelling and not the caller's: " heavy LEAD " comes
        // back as "Heavy Lead". The single effect lets a test see that the effects were copied
        // along with the name.
        return FoundRig{rig, {fx}};
    }
    return std::nullopt;
}

struct BadSlotInput {
    std::string text;
    std::string error;
};

// Reads every input as a value tree and expects its sentence.
template <class T>
void expect_value_errors(const std::vector<BadSlotInput>& cases) {
    for (const BadSlotInput& c : cases) {
        SCOPED_TRACE(c.text);
        // The text itself must be valid JSON, so that the sentence compared comes from reading the
        // value and not from parsing. A text that doesn't parse ends this helper at once and
        // leaves the later cases unread.
        const auto v = json::parse_text(c.text);
        ASSERT_TRUE(v) << v.error();
        const auto r = json::read_value<T>(*v);
        // An input that is read by mistake has no error to compare, so it is reported and the loop
        // goes on to the next case.
        if (r) {
            ADD_FAILURE() << "read without error";
            continue;
        }
        EXPECT_EQ(r.error(), c.error);
    }
}

}  // namespace

TEST(SessionUtilities, TrackKindsTakeIdsAndNewClips) {
    const Project p = project_with_tracks();
    // The index counts within the track's own kind: t-2 is the second tab track and gets 1, while
    // m-1 and a-1 each start again from 0. An id found nowhere gives no value.
    EXPECT_EQ(track_kind_index(p, "t-2"), (TrackKindIndex{SessionTrackKind::Tab, 1}));
    EXPECT_EQ(track_kind_index(p, "m-1"), (TrackKindIndex{SessionTrackKind::Midi, 0})) << "not after the tab tracks";
    EXPECT_EQ(track_kind_index(p, "a-1"), (TrackKindIndex{SessionTrackKind::Audio, 0}));
    EXPECT_FALSE(track_kind_index(p, "t-3"));

    std::vector<AudioTrack> tracks(2);
    EXPECT_EQ(next_take_id("take-", tracks), "take-1");
    for (const char* id : {"take-2", "take-10"}) tracks[0].takes.push_back(Take{.id = id});
    tracks[1].takes.push_back(Take{.id = "import-7"});
    // The new number is one above the highest used with this prefix in any of the tracks, compared
    // as a number: 2 and 10 give 11. The free number 1 isn't filled in, and "import-7" has another
    // prefix and doesn't count.
    EXPECT_EQ(next_take_id("take-", tracks), "take-11");

    const SlotClip c = new_slot_clip("Loop", 6.5, TabContent{0, 8});
    // The id and row stay at their empty values here; a clip gets its real ones when it is placed.
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.row, 0u);
    EXPECT_EQ(c.name, "Loop");
    EXPECT_FALSE(c.color);
    EXPECT_TRUE(c.looping);
    EXPECT_EQ(c.launch_mode, LaunchMode::Trigger);
    EXPECT_FALSE(c.quantise);
    EXPECT_TRUE(practice_is_default(c.practice));
}

TEST(SessionUtilities, RigNumbersAndPruning) {
    Session s;
    const SectionRig rig{"a-1", "Clean", {}};
    // The entry for t-2 is stored ahead of t-1, yet t-1's slot at 32 gets the first number, so the
    // numbers don't follow the stored order. The slot at 8 has a launch mode but no rigs and uses
    // up no number; if it did, the slot at 32 would get 10000001.
    s.tracks = {TrackSlots{"t-2", {}, {SectionSlot{0, {}, {}, {}, {rig}}, SectionSlot{64, {}, {}, {}, {rig}}}},
                TrackSlots{"t-1", {}, {SectionSlot{8, LaunchMode::Gate, {}, {}, {}}, SectionSlot{32, {}, {}, {}, {rig}}}}};
    EXPECT_EQ(section_rig_number(s, "t-1", 32), 10000000.0);
    EXPECT_EQ(section_rig_number(s, "t-2", 0), 10000001.0);
    EXPECT_EQ(section_rig_number(s, "t-2", 64), 10000002.0);
    EXPECT_FALSE(section_rig_number(s, "t-1", 8)) << "a section slot without rigs is not numbered";
    EXPECT_FALSE(section_rig_number(s, "t-3", 0));

    Project p = project_with_tracks();
    s.tracks.push_back(TrackSlots{"m-1", {midi("sc-1", 0)}, {}});
    s.tracks.push_back(TrackSlots{"m-2", {midi("sc-2", 0)}, {}});
    s.tracks.push_back(TrackSlots{"a-1", {midi("sc-3", 0)}, {}});
    s.tracks.push_back(TrackSlots{"t-9", {midi("sc-4", 0)}, {}});
    // An entry stays if its track is among the tab ids or is a MIDI or audio track of the
    // arrangement. That drops m-2 and t-9, and the remaining entries keep their order.
    prune_session_tracks(s, tabs, p.arrangement);
    std::vector<std::string> kept;
    for (const TrackSlots& t : s.tracks) kept.push_back(t.track);
    EXPECT_EQ(kept, (std::vector<std::string>{"t-2", "t-1", "m-1", "a-1"}));

    std::vector<SectionRig> rigs = {{"a-1", "A", {}}, {"a-2", "B", {}}, {"a-1", "C", {}}};
    remove_rigs_of_track(rigs, "a-1");
    ASSERT_EQ(rigs.size(), 1u);
    EXPECT_EQ(rigs[0].name, "B");
    // After the pruning, entry 0 is still t-2, with section slots at 0 and 64. The second argument
    // is a section start and not a row or an index.
    remove_section_slots_at(s.tracks[0], 64);
    ASSERT_EQ(s.tracks[0].sections.size(), 1u);
    EXPECT_EQ(s.tracks[0].sections[0].start, 0u);
}

TEST(SlotEdits, SectionPatchesStoreOnlyWhatDiffers) {
    Project p = project_with_tracks();
    Arrangement& w = p.arrangement;
    SlotClipPatch rig;
    // The rig is given for the audio track a-1 and stored on the section slot of the tab track
    // t-1. Row 1 is the Verse, so the slot is stored under the start 16.
    rig.rig = SlotRigPatch{"a-1", " heavy LEAD "};
    ASSERT_TRUE(update_session_clip(w, tabs, "t-1", 1, rig, song, two_rigs));
    ASSERT_EQ(w.session.tracks.size(), 1u);
    // This reference points into the sections vector. The next edit inserts another slot there,
    // which can move the elements, so `stored` must not be used after it.
    const SectionSlot& stored = w.session.tracks[0].sections.at(0);
    EXPECT_EQ(stored.start, 16u);
    ASSERT_EQ(stored.rigs.size(), 1u);
    EXPECT_EQ(stored.rigs[0].name, "Heavy Lead");
    EXPECT_EQ(stored.rigs[0].effects.size(), 1u);

    SlotClipPatch gate;
    gate.launch_mode = LaunchMode::Gate;
    ASSERT_TRUE(update_session_clip(w, tabs, "t-1", 0, gate, song, two_rigs));
    ASSERT_EQ(w.session.tracks[0].sections.size(), 2u);
    EXPECT_EQ(w.session.tracks[0].sections[0].start, 0u) << "kept in start order";

    SlotClipPatch unrig;
    // A rig patch without a name takes that track's rig off the slot. The Verse slot then holds
    // nothing but defaults.
    unrig.rig = SlotRigPatch{"a-1", std::nullopt};
    ASSERT_TRUE(update_session_clip(w, tabs, "t-1", 1, unrig, song, two_rigs));
    // Trigger is the default launch mode, so setting it is the same as removing the stored Gate.
    // With both slots gone the entry of t-1 has neither clips nor sections.
    gate.launch_mode = LaunchMode::Trigger;
    ASSERT_TRUE(update_session_clip(w, tabs, "t-1", 0, gate, song, two_rigs));
    EXPECT_TRUE(w.session.tracks.empty()) << "defaults store nothing, and the empty entry goes";

    const Arrangement before = w;
    SlotClipPatch unknown;
    unknown.rig = SlotRigPatch{"a-1", "Fuzz"};
    const auto refused = update_session_clip(w, tabs, "t-1", 0, unknown, song, two_rigs);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "There is no rig called Fuzz.");
    SlotClipPatch past;
    // An explicit null is a change too, unlike a member left unset. Row 3 holds no clip and lies
    // past the section rows 0 to 2, so there is nothing to change.
    past.quantise = json::Patch<Quantise>::null();
    const auto beyond = update_session_clip(w, tabs, "t-1", 3, past, song, two_rigs);
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error(), "That row isn't one of the song's sections.");
    // Compared once after both refusals: neither the unknown rig nor the row past the sections may
    // leave an empty entry behind.
    EXPECT_EQ(w, before);
}

TEST(SlotEdits, DuplicateCountsSectionRowsAsTakenAndStopsAtTheCap) {
    Project p = project_with_tracks();
    Arrangement& w = p.arrangement;
    w.session.tracks = {TrackSlots{"t-1", {new_slot_clip("Tab", 4, TabContent{0, 4})}, {}}};
    // The highest clip id in the session is now sc-4, so the first copy becomes sc-5.
    w.session.tracks[0].clips[0].id = "sc-4";
    w.session.tracks[0].clips[0].row = 0;
    // Row 0's clip hides the Intro section; the copy skips the two other section rows.
    const auto row = duplicate_session_clip(w, tabs, "t-1", 0, song);
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(*row, 3u);
    EXPECT_EQ(session_slot(w.session, "t-1", 3)->id, "sc-5");
    // Row 1 has no clip of its own, so the Verse section is what gets copied: a tab clip with the
    // section's name and its range, from 16 to the Chorus at 48. Row 3 was filled by the first
    // copy, which makes 4 the next free row.
    const auto verse = duplicate_session_clip(w, tabs, "t-1", 1, song);
    ASSERT_TRUE(verse);
    EXPECT_EQ(*verse, 4u);
    EXPECT_EQ(session_slot(w.session, "t-1", 4)->name, "Verse");
    EXPECT_EQ(session_slot(w.session, "t-1", 4)->content, (SlotContent{TabContent{16, 48}}));

    // Rows count from 0, so 9999 is the last of 10000 scenes. With it occupied, the copy of row
    // 9998 would have to go to row 10000 and is refused.
    w.session.tracks.push_back(TrackSlots{"m-1", {midi("sc-1", 9998), midi("sc-2", 9999)}, {}});
    const auto full = duplicate_session_clip(w, tabs, "m-1", 9998, song);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error(), "A session has at most 10000 scenes.");
    const auto free_slot = duplicate_session_clip(w, tabs, "m-1", 5, song);
    ASSERT_FALSE(free_slot);
    EXPECT_EQ(free_slot.error(), "That slot is empty.");
    // The largest u32 is a row like any other here: adding 1 to it would wrap to 0, yet the answer
    // is still that the slot is empty.
    const auto last = duplicate_session_clip(w, tabs, "m-1", 4294967295u, song);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error(), "That slot is empty.");
}

TEST(SessionReaders, ShortArraysNameTheirLength) {
    std::vector<BadSlotInput> cases;
    const char* patch_expected = "struct SlotClipPatch with 9 elements";
    // The length reported for 0 to 8 elements isn't always the number given: one element reports 2
    // and five report 6. The elements at index 1 and 5 may be absent, so the complaint comes at
    // the element after them.
    const int patch_n[] = {0, 2, 2, 3, 4, 6, 6, 7, 8};
    const char* patch_elems[] = {R"("n")", "null", "4", "true", R"("gate")", "null", "null", "null"};
    for (int len = 0; len <= 8; ++len) {
        std::string text = "[";
        // The separator is made a std::string first, because two plain character pointers can't be
        // joined with +.
        for (int i = 0; i < len; ++i) text += std::string(i ? "," : "") + patch_elems[i];
        text += "]";
        cases.push_back({text, "invalid length " + std::to_string(patch_n[len]) + ", expected " + patch_expected});
    }
    expect_value_errors<SlotClipPatch>(cases);

    cases.clear();
    const char* input_elems[] = {R"("n")", "null", "4", "true", R"("gate")", "null", "[]"};
    for (int len = 0; len <= 7; ++len) {
        std::string text = "[";
        for (int i = 0; i < len; ++i) text += std::string(i ? "," : "") + input_elems[i];
        text += "]";
        // Only the elements at index 2, the length, and 7, the content, are required. Arrays of 0
        // to 2 elements therefore report 2, and arrays of 3 to 7 report 7.
        cases.push_back({text, "invalid length " + std::to_string(len < 3 ? 2 : 7) +
                                   ", expected struct SlotClipInput with 8 elements"});
    }
    // One element too many is a different refusal: all eight were read, and the array still wasn't
    // at its end.
    cases.push_back({R"(["n",null,4,null,null,null,[],["midi"],1])",
                     "invalid length 9, expected fewer elements in array"});
    cases.push_back({R"({"content":{"type":"midi"}})", "missing field `length`"});
    cases.push_back({R"({})", "missing field `length`"});
    cases.push_back({R"({"length":4,"content":{"start":0,"end":4}})", "missing field `type`"});
    cases.push_back({R"({"length":4,"content":{"type":"video"}})",
                     "unknown variant `video`, expected one of `audio`, `midi`, `tab`"});
    cases.push_back({R"({"length":4,"content":{"type":4}})", "invalid type: integer `4`, expected variant identifier"});
    cases.push_back({R"({"length":4,"content":[]})", "missing field `type`"});
    cases.push_back({R"({"length":4,"content":"midi"})",
                     "invalid type: string \"midi\", expected internally tagged enum SlotContent"});
    cases.push_back({R"({"length":4,"quantise":{"1 bar":1},"content":["midi"]})",
                     "invalid type: integer `1`, expected unit"});
    cases.push_back({R"({"length":4,"quantise":{"1 bar":null,"2 bars":null},"content":["midi"]})",
                     "invalid value: map, expected map with a single key"});
    cases.push_back({R"({"length":4,"launchMode":{},"content":["midi"]})",
                     "invalid value: map, expected map with a single key"});
    expect_value_errors<SlotClipInput>(cases);

    // The accepted counterpart of the refused maps above: a variant name may be written as a map
    // with that single key, provided its value is null.
    const auto one_key = json::read_value<SlotClipInput>(
        *json::parse_text(R"({"length":4,"quantise":{"1 bar":null},"content":["midi"]})"));
    ASSERT_TRUE(one_key) << one_key.error();
    EXPECT_EQ(one_key->quantise, Quantise::Bar);

    expect_value_errors<SlotRigPatch>({{"[]", "invalid length 0, expected struct SlotRigPatch with 2 elements"},
                                       {R"(["a-1","x",1])", "invalid length 3, expected fewer elements in array"},
                                       {"7", "invalid type: integer `7`, expected struct SlotRigPatch"}});
    // A row must be written as a whole number: 1.0 is refused for its type although its value
    // would fit, and null doesn't stand for a default. The time signature is exactly two numbers
    // of at most 255.
    expect_value_errors<SceneInput>({{R"({"row":-1})", "invalid value: integer `-1`, expected u32"},
                                     {R"({"row":1.0})", "invalid type: floating point `1.0`, expected u32"},
                                     {R"({"row":null})", "invalid type: null, expected u32"},
                                     {R"({"row":0,"timeSignature":[3,4,8]})",
                                      "invalid length 3, expected fewer elements in array"},
                                     {R"({"row":0,"timeSignature":[300,4]})", "invalid value: integer `300`, expected u8"},
                                     {R"({"row":0,"timeSignature":"3/4"})",
                                      "invalid type: string \"3/4\", expected a tuple of size 2"},
                                     {R"("row")", "invalid type: string \"row\", expected struct SceneInput"}});
    expect_value_errors<SlotPractice>({{R"([null,"stop",null,0,1])", "invalid length 5, expected fewer elements in array"},
                                       {R"({"afterLoops":null})", "invalid type: null, expected string or map"},
                                       {R"({"countIn":null})", "invalid type: null, expected u8"}});
    // SlotPractice has four elements and requires none of them, so an empty array reads as the
    // default practice where SlotClipInput would be refused.
    const auto short_practice = json::read_value<SlotPractice>(*json::parse_text("[]"));
    ASSERT_TRUE(short_practice) << short_practice.error();
    EXPECT_TRUE(practice_is_default(*short_practice));
    // The count-in is the fourth element; left out, it becomes 0.
    const auto three = json::read_value<SlotPractice>(*json::parse_text("[3,\"next\",75]"));
    ASSERT_TRUE(three) << three.error();
    EXPECT_EQ(*three, (SlotPractice{3, AfterLoops::Next, 75.0, 0}));
}

TEST(SlotEdits, ARefusedAddKeepsTheEntriesOfVanishedTracks) {
    // Found by the session fuzz target: the clean-up ran before a refusal and stayed behind.
    Project p = project_with_tracks();
    Arrangement& w = p.arrangement;
    // There is no track m-9 in the arrangement, so its entry is due to be dropped. It holds sc-2,
    // which makes it visible below whether ids are chosen before or after the dropping.
    w.session.tracks = {TrackSlots{"m-9", {midi("sc-2", 0)}, {}}, TrackSlots{"m-1", {midi("sc-1", 0)}, {}}};
    const Arrangement before = w;
    SlotClipInput in;
    in.length = 4;
    in.content = MidiContent{};
    const auto occupied = add_session_clip(w, tabs, "m-1", 0, in);
    ASSERT_FALSE(occupied);
    // Rows count from 0 but the sentence counts scenes from 1, so row 0 is called Scene 1.
    EXPECT_EQ(occupied.error(), "Scene 1 already has a clip on that track.");
    EXPECT_EQ(w, before);
    ASSERT_TRUE(add_session_clip(w, tabs, "m-1", 1, in));
    ASSERT_EQ(w.session.tracks.size(), 1u) << "a successful add drops them";
    // The entry of m-9 goes before the new id is chosen. With only sc-1 left the next id is sc-2;
    // had the old entry still counted, it would be sc-3.
    EXPECT_EQ(w.session.tracks[0].clips[1].id, "sc-2") << "the vanished track's ids no longer count";
}
