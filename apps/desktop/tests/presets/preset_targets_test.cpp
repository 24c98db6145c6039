// A preset Target's chain, read in the document: the chain reference a position translates to,
// the copy, and the sentences for chains that are not there.
#include <gtest/gtest.h>

#include "document_fixture.hpp"
#include "presets/preset_targets.hpp"

namespace ortle::desktop::preset_targets_test {
namespace {

using testing::effect;

// Sends each target through both calls: target_chain_ref only turns it into a reference, while
// chain_of also has to find the chain. An unknown id therefore still gives a reference and fails
// at the copy, but a track position past the end fails at both.
TEST(PresetTargets, ChainsByReferenceWithTheirSentences) {
    OpenDocument document;
    document.project.tracks.resize(2);
    document.project.tracks[0].id = "t-1";
    document.project.tracks[1].id = "t-7";
    // Track 0 keeps an empty chain, so a chain that is there with no effects can be told from a
    // missing one: success with size 0, no sentence.
    document.project.tracks[1].effects = {effect("fx-1", "dyn.gate")};
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.effects = {effect("fx-1", "dyn.gate"), effect("fx-2", "mod.chorus")};
    document.project.arrangement.audio_tracks = {audio};
    document.project.arrangement.master.effects = {effect("fx-2", "master.limiter")};
    struct Case {
        targets::Target target;
        // Independent of `refusal`: the a-9 row has both, a reference that is well formed and a
        // copy that is refused.
        std::optional<ChainRef> chain;  // none: refused with `refusal`
        const char* refusal;
        // Compared only in rows without a refusal; the 0 in the others is filler.
        std::size_t size;
    };
    for (const Case& c : std::vector<Case>{
             {targets::Track{1, 0}, TabChain{"t-7"}, nullptr, 1},  // a position names its set-up's id
             {targets::Track{0, 0}, TabChain{"t-1"}, nullptr, 0},
             {targets::Track{3, 0}, std::nullopt, "No track 4.", 0},
             {targets::AudioTrack{"a-1", 0}, AudioChain{"a-1"}, nullptr, 2},
             {targets::AudioTrack{"a-9", 0}, AudioChain{"a-9"}, "No audio track a-9.", 0},
             {targets::MidiTrack{"m-1", 0}, MidiChain{"m-1"}, "No MIDI track m-1.", 0},
             {targets::Bus{"b-1", 0}, BusChain{"b-1"}, "No bus b-1.", 0},
             {targets::Master{0}, MasterChain{}, nullptr, 1},
             {targets::Plugin{"vst3:x"}, std::nullopt, "A plugin key names no chain.", 0},
         }) {
        // Rows are told apart in a failure by their sentence; the ones that succeed share the
        // label "found".
        SCOPED_TRACE(c.refusal ? c.refusal : "found");
        auto ref = target_chain_ref(document, c.target);
        if (c.chain) {
            ASSERT_TRUE(ref);
            EXPECT_EQ(*ref, *c.chain);
        } else {
            EXPECT_FALSE(ref);
        }
        auto chain = chain_of(document, c.target);
        if (c.refusal != nullptr) {
            ASSERT_FALSE(chain);
            EXPECT_EQ(chain.error(), c.refusal);
        } else {
            ASSERT_TRUE(chain);
            EXPECT_EQ(chain->size(), c.size);
        }
    }
}

}  // namespace
}  // namespace ortle::desktop::preset_targets_test
