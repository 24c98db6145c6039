// The engine's push and the source rack's slots: a timeline goes with the default sources of its
// slots that hold none, built on the sending thread, so that the audio thread only moves them in.
#include "ortle/audio/engine/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fake_engine.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/engine/apply_command.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/player/source_rack.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "test_values.hpp"

// Its own namespace: in a batch of test files, another file's helpers (a SilentSource of its
// own) must not stand in for these or the engine's.
namespace ortle::audio::engine_push_test {
namespace {

// A timeline pair of `parts` parts (nothing in them).
std::shared_ptr<const TimelinePair> parts_timeline(std::size_t parts) {
    TimelinePair pair;
    pair.main.parts.resize(parts);
    pair.written.parts.resize(parts);
    return std::make_shared<const TimelinePair>(std::move(pair));
}

// The timeline of a song of `guitars` guitar tracks, each a part, one note each.
std::shared_ptr<const TimelinePair> guitar_song(std::size_t guitars) {
    core::testing::SongBuilder builder;
    builder.bars(1, 16).tempo(120);
    for (std::size_t t = 0; t < guitars; ++t) builder.guitar().fret(t, 0, 0, 3);
    return std::make_shared<const TimelinePair>(new_timeline(1, builder.build(), {}, {}));
}

// Each timeline goes with a default source for every slot of its parts that holds none once the
// records queued before it are applied, by the rack's rules; sources carry none and change only
// which slots hold one. A refused record counts for nothing.
TEST(EnginePush, TimelinesGoWithTheSourcesOfTheirEmptySlots) {
    struct Step {
        const char* what;
        std::optional<std::size_t> timeline_parts;  // a SetTimeline (0: none), or else
        std::uint16_t source_slot = 0;               // a SetSource for this slot
        std::size_t added = 0;                       // the default sources the timeline goes with
        bool preloaded = false;                      // the timeline carries one source already
    };
    const std::vector<Step> steps = {
        {"a first song of three parts", 3, 0, 3},
        {"the same part count", 3, 0, 0},
        {"a source inside the rack", std::nullopt, 2},
        {"five parts", 5, 0, 2},
        {"two parts shrink the rack", 2, 0, 0},
        {"a source for slot 4 skips slots 2 and 3", std::nullopt, 4},
        {"five parts again: slots 2 and 3", 5, 0, 2},
        {"a source for slot 7", std::nullopt, 7},
        {"slot 64 is past the rack", std::nullopt, 64},
        {"eight parts: slots 5 and 6, slot 7 has its own", 8, 0, 2},
        {"seventy parts: the rack stops at 64", 70, 0, 56},
        {"no song empties the rack", 0, 0, 0},
        {"a source for slot 1", std::nullopt, 1},
        {"a timeline with a source of its own keeps it and gets the rest", 4, 0, 3, true},
    };
    struct Font {
        const char* what;
        std::optional<std::filesystem::path> path;
    };
    for (const Font& f : {Font{"without a font", std::nullopt}, Font{"with a SoundFont", testing::kTimGM}}) {
        SCOPED_TRACE(f.what);
        std::shared_ptr<const SoundFont> font;
        if (f.path) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(*f.path, error)) continue;  // that font is not installed
            auto loaded = load_soundfont(*f.path);
            ASSERT_TRUE(loaded) << loaded.error();
            font = std::move(*loaded);
        }
        testing::FakeEngine fake({}, {}, font);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            Owned<Instrument> own = new_silent_source();
            const Instrument* own_raw = own.get();
            if (!step.timeline_parts) {
                ASSERT_TRUE(push_command(*fake.engine, cmd::SetSource{step.source_slot, std::move(own)}));
                auto taken = fake.take_commands();
                ASSERT_EQ(taken.size(), 1u);
                EXPECT_EQ(std::get<cmd::SetSource>(taken[0].payload).source.get(), own_raw);
                continue;
            }
            const std::size_t parts = *step.timeline_parts;
            cmd::SetTimeline set{parts > 0 ? parts_timeline(parts) : nullptr};
            if (step.preloaded) set.added_sources.push_back(std::move(own));
            ASSERT_TRUE(push_command(*fake.engine, std::move(set)));
            auto taken = fake.take_commands();
            ASSERT_EQ(taken.size(), 1u);
            const auto& sent = std::get<cmd::SetTimeline>(taken[0].payload);
            ASSERT_EQ(sent.added_sources.size(), step.added);
            for (std::size_t i = 0; i < sent.added_sources.size(); ++i) {
                const Instrument* source = sent.added_sources[i].get();
                ASSERT_NE(source, nullptr) << i;
                if (step.preloaded && i == 0) {
                    EXPECT_EQ(source, own_raw);
                } else if (font) {
                    EXPECT_NE(dynamic_cast<const SoundFontInstrument*>(source), nullptr) << i;
                } else {
                    EXPECT_NE(dynamic_cast<const audio::SilentSource*>(source), nullptr) << i;
                }
            }
        }
    }

    // A timeline the full ring refuses builds nothing and fills no slot; neither does a refused source.
    testing::FakeEngine fake;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(push_command(*fake.engine, cmd::Stop{}));
    EngineCommand refused = cmd::SetTimeline{parts_timeline(6)};
    auto queued = try_push_command(*fake.engine, refused);
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_FALSE(*queued);
    EXPECT_TRUE(std::get<cmd::SetTimeline>(refused.payload).added_sources.empty());
    EngineCommand refused_source = cmd::SetSource{0, new_silent_source()};
    queued = try_push_command(*fake.engine, refused_source);
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_FALSE(*queued);
    EXPECT_EQ(fake.take_commands().size(), 256u);
    ASSERT_TRUE(push_command(*fake.engine, cmd::SetTimeline{parts_timeline(2)}));
    auto taken = fake.take_commands();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(std::get<cmd::SetTimeline>(taken[0].payload).added_sources.size(), 2u);
}

// The push keeps to the rack's rules: applied to the engine's own rack, its records leave every
// slot of the song's parts with a source, though sources went past the rack's end first and
// songs shrank and grew the rack.
TEST(EnginePush, EverySlotOfTheSongHoldsASourceOnceApplied) {
    testing::FakeEngine fake;
    auto renderer = new_output_renderer(nullptr, 48000, std::make_shared<PlayerStatus>(),
                                        std::make_shared<RackMeters>(), {});
    ASSERT_TRUE(renderer) << renderer.error();
    SourceRack& rack = *renderer->rack;
    // A source for `slot`, or a song of `parts` parts.
    struct Push {
        bool song;
        std::size_t number;
    };
    const std::vector<Push> pushes = {{false, 3}, {true, 2},  {false, 6}, {true, 8},  {true, 1},  {false, 9},
                                      {false, 2}, {true, 12}, {true, 64}, {true, 0}, {true, 5}};
    // A source record without a source empties its slot; the next song fills it again.
    const std::uint16_t emptied = 3;
    for (const Push& push : pushes) {
        SCOPED_TRACE((push.song ? "a song of " : "a source for ") + std::to_string(push.number));
        if (push.song) {
            ASSERT_TRUE(push_command(*fake.engine,
                                     cmd::SetTimeline{push.number > 0 ? guitar_song(push.number) : nullptr}));
        } else {
            ASSERT_TRUE(push_command(*fake.engine,
                                     cmd::SetSource{static_cast<std::uint16_t>(push.number), new_silent_source()}));
        }
        for (EngineCommand& command : fake.take_commands()) apply_engine_command(*renderer->render, command, rack);
        if (!push.song) continue;
        ASSERT_EQ(rack.size(), push.number);
        for (std::size_t slot = 0; slot < rack.size(); ++slot) EXPECT_NE(rack.source(slot), nullptr) << slot;
        if (push.number == 12) {
            ASSERT_TRUE(push_command(*fake.engine, cmd::SetSource{emptied, Owned<Instrument>()}));
            for (EngineCommand& command : fake.take_commands()) apply_engine_command(*renderer->render, command, rack);
            ASSERT_EQ(rack.source(emptied), nullptr);
        }
    }
}

}  // namespace
}  // namespace ortle::audio::engine_push_test
