// Audio start-up records the resource folder for the tape instruments when it holds "tape", and
// nothing otherwise. The folder is recorded once per process, so each case runs in a program of
// its own (a death test re-run alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "audio/audio_state.hpp"
#include "fake_audio.hpp"
#include "ortle/sampler/instrument/assets.hpp"

namespace ortle::desktop::sampler_assets_startup_test {
namespace {

// Starts the audio side with or without a "tape" folder among the resources: whether the
// recorded folder is the resource folder (with) or nothing was recorded (without).
bool recorded_rightly(bool with_tape) {
    testing::FakeAudio fake;
    if (with_tape) std::filesystem::create_directories(fake.resource_folder / "tape" / "flute");
    audio_startup(fake.app(), fake.audio);
    const auto recorded = sampler::sampler_assets_folder();
    return with_tape ? recorded == fake.resource_folder : !recorded.has_value();
}

// Exits 0 when it was; the rig (and its temporary folder) is gone by then.
[[noreturn]] void start_and_check(bool with_tape) { std::_Exit(recorded_rightly(with_tape) ? 0 : 1); }

TEST(SamplerAssetsStartup, RecordsTheResourceFolderOnlyWhenItHoldsTheTapes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_and_check(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(start_and_check(false), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ortle::desktop::sampler_assets_startup_test
