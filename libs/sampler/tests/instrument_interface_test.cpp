// What every sampled source promises on the sound-source interface: status bytes outside the
// channel messages change nothing, a note with velocity 0 ends the note as a note off does, and
// a source without sounding voices renders zeros over whatever the buffers held.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/instrument/sample_instrument.hpp"
#include "ortle/sampler/kit/drum_kit.hpp"
#include "ortle/sampler/profile/profile_sampler.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;

namespace {

// Builds one factory for each of three sampled sources, all playing a constant 0.5, and puts each
// through the same checks. The test calls make again for every status byte, for the silent render
// and for each way of ending a note, so no voice or controller state passes from one check to the
// next. Each source holds 480000 samples, ten seconds at 48 kHz, while the ending check renders
// only two. A source that is idle by then was ended by its release and not by running out of
// samples.
struct Source {
    const char* name;
    std::function<std::unique_ptr<audio::Instrument>()> make;
};

// Writes a.wav before any factory exists, because the drum kit reads it each time its make runs.
// The folder must therefore outlive the returned factories; they hold a copy of its path, not the
// folder itself.
std::vector<Source> sources(const std::filesystem::path& folder) {
    const auto bytes = audio::wav_bytes(48000, 1, std::vector<float>(480000, 0.5f));
    std::ofstream(folder / "a.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const project::SettingsMap quick = {{"attack", 0}, {"release", 1}};
    return {
        {"sample instrument",
         [=] {
             auto samples = std::make_shared<ZoneSamples>();
             samples->samples.assign(480000, 0.5f);
             samples->sample_rate = 48000;
             return std::unique_ptr<audio::Instrument>(std::make_unique<SampleInstrument>(samples, quick, 48000));
         }},
        {"profile sampler",
         [] {
             SamplerRegion r{SampleZone{"a.wav", 60, {}, 0, 127, 1, 127, 1}, std::make_shared<const std::vector<float>>(480000, 0.5f),
                             48000};
             return std::unique_ptr<audio::Instrument>(std::make_unique<ProfileSampler>(std::vector{r}, 48000.0f));
         }},
        {"drum kit",
         [=] {
             project::KitPad pad{60, "a.wav", quick, 0, 0, 0};
             // The ending check needs this pad to stop on a note off, long before its sample is
             // over.
             pad.settings["oneShot"] = 0;
             KitLoad load = load_instrument({pad}, 48000, [=](const std::string& f) -> base::Result<std::filesystem::path> {
                 return folder / f;
             });
             return std::unique_ptr<audio::Instrument>(std::move(load.kit));
         }},
    };
}

}  // namespace

TEST(SampledSources, KeepTheInterfacesPromises) {
    base::testing::TempFolder dir("sampled_sources");
    for (const Source& s : sources(dir.path)) {
        // Values on both sides of the channel messages 0x80 to 0xEF. Key 60 and velocity 100 would
        // sound if any of them were taken for a note on.
        for (const std::uint8_t status : {0x00, 0x7F, 0xF0, 0xFF}) {
            auto source = s.make();
            source->handle_midi(0, status, 60, 100);
            EXPECT_TRUE(source->is_idle()) << s.name << " status " << int(status);
        }
        auto source = s.make();
        // Non-zero values of opposite sign expose a render that adds to the buffers or leaves them
        // untouched.
        std::vector<float> l(8, 3.0f), r(8, -3.0f);
        source->render(l, r);
        EXPECT_EQ(l, std::vector<float>(8, 0.0f)) << s.name;
        EXPECT_EQ(r, std::vector<float>(8, 0.0f)) << s.name;

        // note with velocity 0 and a note off end the note alike.
        for (const bool by_note : {true, false}) {
            auto played = s.make();
            played->note(0, 60, 100, 1);
            EXPECT_FALSE(played->is_idle()) << s.name;
            if (by_note) played->note(0, 60, 0, 1);
            else played->handle_midi(0, 0x80, 60, 0);
            std::vector<float> a(96000), b(96000);
            played->render(a, b);
            EXPECT_TRUE(played->is_idle()) << s.name << (by_note ? " through note" : " through a note off");
        }
    }
}
