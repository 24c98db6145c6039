// The engine's push and the source rack's slots: a record that adds slots goes with their
// default sources, built on the sending thread, so that the audio thread only moves them in.
#include "ortle/audio/engine/engine.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "fake_engine.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/player/sources.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "test_values.hpp"

namespace ortle::audio {
namespace {

// A timeline pair of `parts` parts (nothing in them).
std::shared_ptr<const TimelinePair> parts_timeline(std::size_t parts) {
    TimelinePair pair;
    pair.main.parts.resize(parts);
    pair.written.parts.resize(parts);
    return std::make_shared<const TimelinePair>(std::move(pair));
}

// Each record that adds slots to the rack goes with a default source for every slot it adds, by
// the rack's rules, counted from what the records queued before it left: a timeline carries
// them, a source past the rack's end follows a record of its own for each slot between. A
// refused record counts for nothing.
TEST(EnginePush, RecordsThatGrowTheRackGoWithTheNewSlotsSources) {
    struct Step {
        const char* what;
        std::optional<std::size_t> timeline_parts;  // a SetTimeline (0: none), or else
        std::uint16_t source_slot = 0;               // a SetSource for this slot
        std::size_t added = 0;                       // the default sources it goes with
        bool preloaded = false;                      // the timeline carries one source already
    };
    const std::vector<Step> steps = {
        {"a first song of three parts", 3, 0, 3},
        {"the same part count", 3, 0, 0},
        {"a source inside the rack", std::nullopt, 2, 0},
        {"five parts", 5, 0, 2},
        {"two parts shrink the rack", 2, 0, 0},
        {"a source for slot 4: slots 2 and 3 are added", std::nullopt, 4, 2},
        {"slot 4 is there now", std::nullopt, 4, 0},
        {"the slot just past the end", std::nullopt, 5, 0},
        {"slot 64 is past the rack", std::nullopt, 64, 0},
        {"seventy parts: the rack stops at 64", 70, 0, 58},
        {"no song empties the rack", 0, 0, 0},
        {"a source for slot 1 adds slot 0", std::nullopt, 1, 1},
        {"a timeline with a source of its own keeps it and gets the rest", 4, 0, 2, true},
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
        std::size_t rack = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            Owned<Instrument> own = new_silent_source();
            const Instrument* own_raw = own.get();
            std::vector<const Instrument*> defaults;  // into `taken`
            std::vector<EngineCommand> taken;
            if (step.timeline_parts) {
                const std::size_t parts = *step.timeline_parts;
                cmd::SetTimeline set{parts > 0 ? parts_timeline(parts) : nullptr};
                if (step.preloaded) set.added_sources.push_back(std::move(own));
                ASSERT_TRUE(push_command(*fake.engine, std::move(set)));
                taken = fake.take_commands();
                ASSERT_EQ(taken.size(), 1u);
                const auto& sent = std::get<cmd::SetTimeline>(taken[0].payload);
                for (std::size_t i = 0; i < sent.added_sources.size(); ++i) {
                    if (step.preloaded && i == 0) {
                        EXPECT_EQ(sent.added_sources[0].get(), own_raw);
                    } else {
                        defaults.push_back(sent.added_sources[i].get());
                    }
                }
                ASSERT_EQ(sent.added_sources.size(), step.added);
                rack = std::min<std::size_t>(parts, 64);
            } else {
                ASSERT_TRUE(push_command(*fake.engine, cmd::SetSource{step.source_slot, std::move(own)}));
                taken = fake.take_commands();
                ASSERT_EQ(taken.size(), step.added + 1);
                // The slots between, in order, then the record itself.
                for (std::size_t i = 0; i < taken.size(); ++i) {
                    const auto& sent = std::get<cmd::SetSource>(taken[i].payload);
                    if (i + 1 == taken.size()) {
                        EXPECT_EQ(sent.slot, step.source_slot);
                        EXPECT_EQ(sent.source.get(), own_raw);
                    } else {
                        EXPECT_EQ(sent.slot, rack + i);
                        defaults.push_back(sent.source.get());
                    }
                }
                if (step.source_slot < 64) rack = std::max<std::size_t>(rack, step.source_slot + 1u);
            }
            for (const Instrument* source : defaults) {
                ASSERT_NE(source, nullptr);
                if (font) {
                    EXPECT_NE(dynamic_cast<const SoundFontInstrument*>(source), nullptr);
                } else {
                    EXPECT_NE(dynamic_cast<const SilentSource*>(source), nullptr);
                }
            }
        }
    }

    // Records the full ring refuses build nothing and add no slot; a source whose slots between
    // do not all fit is refused whole.
    testing::FakeEngine fake;
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(push_command(*fake.engine, cmd::Stop{}));
    EngineCommand refused = cmd::SetTimeline{parts_timeline(6)};
    auto queued = try_push_command(*fake.engine, refused);
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_FALSE(*queued);
    EXPECT_TRUE(std::get<cmd::SetTimeline>(refused.payload).added_sources.empty());
    EXPECT_EQ(fake.take_commands().size(), 256u);
    for (int i = 0; i < 254; ++i) ASSERT_TRUE(push_command(*fake.engine, cmd::Stop{}));
    EngineCommand too_far = cmd::SetSource{2, new_silent_source()};  // three records, room for two
    queued = try_push_command(*fake.engine, too_far);
    ASSERT_TRUE(queued) << queued.error();
    EXPECT_FALSE(*queued);
    EXPECT_TRUE(std::get<cmd::SetSource>(too_far.payload).source);  // still the caller's
    EXPECT_EQ(fake.take_commands().size(), 254u);
    ASSERT_TRUE(push_command(*fake.engine, cmd::SetSource{1, new_silent_source()}));
    EXPECT_EQ(fake.take_commands().size(), 2u);  // slot 0, then slot 1: nothing refused added a slot
}

}  // namespace
}  // namespace ortle::audio
