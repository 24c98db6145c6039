// The offline instruments of a captured set-up: every kind of sound source in the rack with its
// note word for word (recording fakes stand in for the loaders and the plug-in link; built-in
// tracks play Debian's FluidR3_GM), the chains' notes after the tracks', no source past slot 64,
// a refused profile name never looked up, and the scaled track volumes.

#include "export/offline_instruments.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document_fixture.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/audio/player/sources.hpp"

namespace ortle::desktop::offline_instruments_test {
namespace {

// Only the first test needs this file, and it is skipped where the file is absent. The other tests
// run without a SoundFont or call no builder at all.
constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// Builds the smallest set-up the builder is given here: one empty AI DI render, mark and effect
// chain for each source, so that a track's index is valid in all of these lists, plus lanes and a
// bus graph that are empty but not null.
OfflineRenderSetup plain_setup(std::vector<project::SoundSource> sources) {
    OfflineRenderSetup setup;
    setup.aidi_audio.resize(sources.size());
    setup.aidi_marks.resize(sources.size());
    setup.track_chains.resize(sources.size());
    // Moved last, since the three resizes above still read the size of the argument.
    setup.sources = std::move(sources);
    setup.audio_lanes = std::make_shared<const audio::AudioTrackSet>();
    setup.bus_graph = std::make_shared<const audio::BusGraph>();
    return setup;
}

// Path and name both follow the argument, so the fakes' records and the notes can be told apart by
// name alone.
project::PluginRef plugin(std::string name) { return {"vst3", "/usr/lib/vst3/" + name + ".vst3", "cid", name, "M", "k"}; }

// Tracks are numbered from 1 in the notes and from 0 in the lists and the rack: the source marked
// 11 is aidi_audio[10] and rack slot 10.
TEST(OfflineInstruments, EverySourceKindWithItsNote) {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "no " << kFont;
    testing::FakeAudio fake;
    // One list refuses names of several kinds: a profile, a sample file, the file of a kit pad and
    // a built-in instrument. "Broken" is used by two tracks, once as a sampler and once as AI DI.
    fake.fakes.instruments->refused = {"Broken", "hit.wav", "bad.wav", "organ"};
    fake.fakes.plugins->refused = {"Dead"};
    const auto render = std::make_shared<const std::vector<float>>(4800, 0.25f);
    OfflineRenderSetup setup = plain_setup({
        project::BuiltIn{},                                                       // 1
        project::MidiOut{"USB MIDI 1", std::nullopt},                             // 2
        project::External{"Loop", std::nullopt, 0, 0, 0.0f},                      // 3
        project::Sampler{"Grand"},                                                // 4
        project::Sampler{"Broken"},                                               // 5
        project::Sampler{"../../x"},                                              // 6
        project::Plugin{plugin("Synth"), std::nullopt},                           // 7
        project::Plugin{plugin("Dead"), std::nullopt},                            // 8
        project::AiDi{"Tele", project::AiDiMode::Render, "b", std::nullopt, 1},   // 9
        project::AiDi{"Broken", project::AiDiMode::Render, "b", std::nullopt, 1}, // 10
        project::AiDi{"Tele", project::AiDiMode::Render, "b", std::nullopt, 2},   // 11, rendered
        project::Sample{"hit.wav", {}},                                           // 12
        project::Kit{{project::KitPad{36, "kick.wav", {}}, project::KitPad{38, "bad.wav", {}}}},  // 13
        project::Instrument{"organ", {}},                                         // 14
    });
    // Track 11 is the only AI DI track given finished audio. Track 9 has the same profile but no
    // audio, which sets the two paths side by side.
    setup.aidi_audio[10] = render;
    setup.instruments_folder = fake.temp.path / "My instruments";
    auto font = audio::load_soundfont(kFont);
    ASSERT_TRUE(font) << font.error();
    setup.soundfont = *font;
    // Shows up again as "@44100" in the plug-in records below, which proves that the set-up's rate
    // reaches the plug-in host.
    setup.sample_rate = 44100;

    const OfflineInstruments built = build_offline_instruments(setup, fake.audio);
    // Notes follow track order, and one track may add more than one: track 10 first reports its
    // failed profile, then the absent render. Track 13 loses a single pad and keeps its kit, so
    // its note does not mention the built-in sound. Tracks 1, 4, 7 and 11 add nothing.
    EXPECT_EQ(built.notes, (std::vector<std::string>{
        "Track 2: plays through MIDI out (USB MIDI 1); exported with the built-in sound.",
        "Track 3: an external instrument (MIDI Loop) can't play in an export; exported with the built-in sound.",
        "Track 5: instrument \"Broken\": cannot load Broken; exported with the built-in sound.",
        "Track 6: instrument \"../../x\": that name leaves the instruments folder; exported with the built-in sound.",
        "Track 8: Dead: the host did not start; exported with the built-in sound.",
        "Track 9: AI DI isn't rendered, so the DI sampler plays it in the export.",
        "Track 10: instrument \"Broken\": cannot load Broken; exported with the built-in sound.",
        "Track 10: AI DI isn't rendered, so the DI sampler plays it in the export.",
        "Track 12: sample instrument: cannot load hit.wav; exported with the built-in sound.",
        "Track 13: drum kit pad 38: cannot load bad.wav",
        "Track 14: no built-in instrument \"organ\"; exported with the built-in sound.",
    }));
    // The profile that would leave the folder was never looked up; the others inside it, at the rate.
    const std::string folder = (fake.temp.path / "My instruments").string();
    // The fake records attempts, including refused ones, so "Broken" appears twice, for tracks 5
    // and 10. "Tele" appears once, for track 9, because track 11 plays its finished render and
    // loads no profile.
    EXPECT_EQ(fake.fakes.instruments->loaded,
              (std::vector<std::string>{"sampler " + folder + "/Grand/Grand.sfz", "sampler " + folder + "/Broken/Broken.sfz",
                                        "sampler " + folder + "/Tele/Tele.sfz", "sampler " + folder + "/Broken/Broken.sfz",
                                        "sample hit.wav", "kit 2 pads", "instrument organ"}));
    // Both plug-ins are attempted and recorded here, but only Synth starts, hence the single entry
    // in built.plugins.
    EXPECT_EQ(fake.fakes.plugins->built,
              (std::vector<std::string>{"offline instrument Synth@44100", "offline instrument Dead@44100"}));
    EXPECT_EQ(built.plugins.size(), 1u);
    // A failed source still fills its slot, so rack positions stay in step with track numbers. The
    // assertion also guards the slot lookups that follow.
    ASSERT_EQ(built.rack->size(), 14u);
    // Built-in, MIDI out and failed tracks play the SoundFont; the finished render its samples.
    for (std::size_t slot : {0u, 1u, 2u, 4u, 5u, 7u, 11u, 13u})
        EXPECT_NE(dynamic_cast<audio::SoundFontInstrument*>(built.rack->source(slot)), nullptr) << slot;
    // The cast tests the concrete type of source: slot 10 has to play stored samples, while slot
    // 8, the unrendered track with the same profile, must not.
    auto* player = dynamic_cast<audio::SamplePlayer*>(built.rack->source(10));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(dynamic_cast<audio::SamplePlayer*>(built.rack->source(8)), nullptr);  // the DI sampler
}

// Puts one compressor into each kind of chain, keyed to a bus that is not in bus_ids. The four
// missing buses have different names, so each note shows which chain it came from: track, audio
// track, bus, then master.
TEST(OfflineInstruments, WithoutASoundFontTheFirstNoteSaysSoAndChainNotesComeLast) {
    testing::FakeAudio fake;
    OfflineRenderSetup setup = plain_setup({project::BuiltIn{}, project::MidiOut{"Loop", std::nullopt}});
    const auto keyed = [](std::string id, std::string bus) {
        project::EffectSpec e = testing::effect(std::move(id), "dyn.compressor");
        e.sidechain = std::move(bus);
        return e;
    };
    setup.track_chains[0] = {keyed("fx-1", "b-9")};
    setup.audio_chains = {{keyed("fx-2", "b-8")}};
    setup.bus_chains = {{keyed("fx-3", "b-7")}};
    // The only bus that exists. None of the four sidechains names it, so all four count as gone.
    setup.bus_ids = {"b-1"};
    setup.master_chain = {keyed("fx-4", "b-6")};
    const OfflineInstruments built = build_offline_instruments(setup, fake.audio);
    EXPECT_EQ(built.notes, (std::vector<std::string>{
        std::string(kNoSoundFontNote),
        "Track 2: plays through MIDI out (Loop); exported with the built-in sound.",
        "The sidechain bus b-9 is gone; the effect follows its own signal.",
        "The sidechain bus b-8 is gone; the effect follows its own signal.",
        "The sidechain bus b-7 is gone; the effect follows its own signal.",
        "The sidechain bus b-6 is gone; the effect follows its own signal.",
    }));
    // A missing sidechain bus costs the effect its key signal, not its chain: the audio, bus and
    // master chains are still built.
    EXPECT_EQ(built.audio_chains.size(), 1u);
    EXPECT_EQ(built.bus_chains.size(), 1u);
    EXPECT_TRUE(built.master_chain);
}

// The last of 65 sources has index 64, one past the last slot. It is a sampler because a load
// attempt would leave a record in the fake, whereas a built-in source would leave none; the empty
// list shows that the source is dropped before its profile is looked up.
TEST(OfflineInstruments, ASourcePastSlot64IsDropped) {
    testing::FakeAudio fake;
    std::vector<project::SoundSource> sources(65, project::BuiltIn{});
    sources[64] = project::Sampler{"Grand"};
    OfflineRenderSetup setup = plain_setup(std::move(sources));
    setup.instruments_folder = fake.temp.path;
    const OfflineInstruments built = build_offline_instruments(setup, fake.audio);
    EXPECT_EQ(built.rack->size(), 64u);
    EXPECT_TRUE(fake.fakes.instruments->loaded.empty());
}

// Levels are in dB, one per track, and a volume is multiplied by 10^(dB/40). An entry's own volume
// takes precedence over the timeline's: in the second case 100 gives 71, where the timeline's 90
// would have given 64.
TEST(OfflineInstruments, ScaledTrackVolumes) {
    struct Case {
        const char* what;
        std::vector<MixEntry> mix;
        std::vector<float> levels;
        std::vector<std::uint8_t> timeline;
        std::vector<MixEntry> want;
    };
    // Tracks at 0 dB without an entry get none, so the third case returns track 1 alone. In the
    // last case track 2 lies past the one-element timeline list and starts from 100; 12 dB would
    // make that about 200, and the clamp holds it at 127. An existing entry keeps its flags and
    // its last field.
    const Case cases[] = {
        {"a level of 0 dB keeps the entry and adds none", {{0, true, false, 90, 10}}, {0.0f, 0.0f}, {100, 80},
         {{0, true, false, 90, 10}}},
        {"-6 dB scales the entry's volume", {{0, true, true, 100, 10}}, {-6.0f}, {90},
         {{0, true, true, 71, 10}}},  // round(10^(-6/40) * 100)
        {"a missing entry comes at the timeline's volume", {}, {0.0f, 6.0f}, {100, 80},
         {{1, false, false, 113, std::nullopt}}},  // round(10^(6/40) * 80)
        {"or 100 past the timeline's list, clamped to 127", {}, {0.0f, 0.0f, 12.0f}, {100},
         {{2, false, false, 127, std::nullopt}}},
    };
    // The label is printed with a failure, since the loop gives every case the same source line.
    for (const Case& c : cases) EXPECT_EQ(scaled_track_volumes(c.mix, c.levels, c.timeline), c.want) << c.what;
}

}  // namespace
}  // namespace ortle::desktop::offline_instruments_test
