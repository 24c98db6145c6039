/*
 * Reads small JSON texts into the session's payload types and checks both the values and the exact
 * error sentences. The helper works in two stages, from text to JSON value and from value to type.
 * Clip and scene inputs are then turned into SlotClip and SceneSettings, and the scene settings go
 * on to a Session, which checks their ranges. The clip patch is tested for how it tells null from
 * absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "ortle/json/record/record.hpp"
#include "ortle/project/session/session_payloads.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {
// The text must be well-formed JSON, because the parsed value is dereferenced right after the
// check. A failed conversion to T is not reported here: it comes back as the Result's error for
// the caller to test.
template <class T>
base::Result<T> read(const char* text) {
    const auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return json::read_value<T>(*v);
}
}  // namespace

TEST(SessionPayloads, SlotClipInput) {
    const auto in = read<SlotClipInput>(R"({"length":8,"content":{"type":"midi"}})");
    ASSERT_TRUE(in) << in.error();
    // Only length and content were given, so everything else is a default: looping on, trigger
    // launch, no colour or quantise.
    const SlotClip clip = slot_clip_from_input(*in);
    EXPECT_EQ(clip.name, "");
    EXPECT_EQ(clip.color, std::nullopt);
    EXPECT_TRUE(clip.looping);
    EXPECT_EQ(clip.launch_mode, LaunchMode::Trigger);
    EXPECT_EQ(clip.quantise, std::nullopt);
    EXPECT_EQ(clip.practice, SlotPractice{});
    EXPECT_EQ(clip.length, 8.0);
    // Content may also be an array with its type name first, here "tab" followed by 0 and 4.
    const auto given = read<SlotClipInput>(
        R"({"name":"A","looping":false,"launchMode":"gate","quantise":"1/8","length":2,"content":["tab",0,4]})");
    ASSERT_TRUE(given) << given.error();
    const SlotClip c = slot_clip_from_input(*given);
    EXPECT_FALSE(c.looping);
    EXPECT_EQ(c.launch_mode, LaunchMode::Gate);
    EXPECT_EQ(c.quantise, Quantise::Eighth);

    struct Bad {
        const char* text;
        const char* message;
    };
    // Name and practice may be left out, as above, but an explicit null for either is refused.
    // Length and content have no default.
    const Bad bad[] = {
        {R"({"content":{"type":"midi"}})", "missing field `length`"},
        {R"({"length":8})", "missing field `content`"},
        {R"({"name":null,"length":8,"content":{"type":"midi"}})", "invalid type: null, expected a string"},
        {R"({"practice":null,"length":8,"content":{"type":"midi"}})", "invalid type: null, expected struct Practice"},
        {R"(["a",null])", "invalid length 2, expected struct SlotClipInput with 8 elements"},
        {R"(5)", "invalid type: integer `5`, expected struct SlotClipInput"},
    };
    for (const Bad& b : bad) {
        const auto r = read<SlotClipInput>(b.text);
        ASSERT_FALSE(r) << b.text;
        EXPECT_EQ(r.error(), b.message);
    }
}

TEST(SessionPayloads, SlotClipPatchNullAndAbsent) {
    auto p = read<SlotClipPatch>("{}");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, SlotClipPatch{});
    EXPECT_TRUE(p->color.is_absent());
    EXPECT_TRUE(p->quantise.is_absent());

    // Null depends on the field: color and quantise keep it apart from absent, while a null name
    // reads like one left out.
    p = read<SlotClipPatch>(R"({"color":null,"name":null,"quantise":null})");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->color.is_null());
    EXPECT_FALSE(p->name);
    EXPECT_TRUE(p->quantise.is_null());

    p = read<SlotClipPatch>(R"({"quantise":"4 bars","rig":{"track":"a-1","name":null},"practice":[2]})");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->quantise.value(), Quantise::FourBars);
    EXPECT_EQ(p->rig, (SlotRigPatch{"a-1", std::nullopt}));
    EXPECT_EQ(p->practice->loop_count, 2u);

    const auto rig = read<SlotRigPatch>(R"({"name":"Clean"})");
    ASSERT_FALSE(rig);
    EXPECT_EQ(rig.error(), "missing field `track`");
    const auto short_rig = read<SlotRigPatch>(R"(["a-1"])");
    ASSERT_FALSE(short_rig);
    EXPECT_EQ(short_rig.error(), "invalid length 1, expected struct SlotRigPatch with 2 elements");
    const auto bad = read<SlotClipPatch>(R"({"launchMode":"hold"})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unknown variant `hold`, expected one of `trigger`, `gate`, `toggle`, `repeat`");
    // The number reported is not the array's size: one element is given and the message says 2.
    const auto short_patch = read<SlotClipPatch>(R"(["x"])");
    ASSERT_FALSE(short_patch);
    EXPECT_EQ(short_patch.error(), "invalid length 2, expected struct SlotClipPatch with 9 elements");
}

TEST(SessionPayloads, SceneInput) {
    const auto missing = read<SceneInput>(R"({"name":"A"})");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "missing field `row`");
    // Row is required in SceneInput but falls back to 0 in SceneSettings.
    const auto settings = read<SceneSettings>(R"({"name":"A"})");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->row, 0u);

    // Row comes first in the array form, so [3] is enough and the other four fields stay empty.
    const auto short_array = read<SceneInput>(R"([3])");
    ASSERT_TRUE(short_array) << short_array.error();
    EXPECT_EQ(*short_array, (SceneInput{3, {}, {}, {}, {}}));
    const auto empty = read<SceneInput>(R"([])");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "invalid length 0, expected struct SceneInput with 5 elements");

    // Reading does not check ranges: 1000 BPM is accepted as a payload and refused only when the
    // settings are stored.
    const auto in = read<SceneInput>(R"({"row":2,"tempo":1000})");
    ASSERT_TRUE(in);
    Session s;
    const auto refused = set_scene_settings(s, scene_settings_from_input(*in));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "A scene's tempo is 20 to 999 BPM.");
    ASSERT_TRUE(set_scene_settings(s, scene_settings_from_input(SceneInput{2, "Chorus", {}, 128.0, SceneMeter{4, 4}})));
    EXPECT_EQ(s.scenes[0], (SceneSettings{2, "Chorus", {}, 128.0, SceneMeter{4, 4}}));
}
