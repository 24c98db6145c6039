// A whole chain replaced for every kind of owner: the chain in place as one undo step, the
// owner's own refusals, the test build's refusal before or after "No song is open." as the
// owner's change checks, and the tab track's and master's value check and automation pruning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "document_rig.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/replace_chain.hpp"

namespace replace_chain_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;
using Kind = ChainOwner::Kind;

namespace {

project::Project mixed_project() {
    project::Project p = small_project();
    p.tracks[1].effects = {effect("fx-old", "delay")};
    p.tracks[1].automation = {{0, "fx-old", "mix", 0.5f, false}, {4, "mix", "volume", 90, false}};
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.effects = {effect("fx-a", "delay")};
    p.arrangement.audio_tracks = {audio};
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.effects = {effect("fx-m", "delay")};
    p.arrangement.midi_tracks = {midi};
    project::Bus bus;
    bus.id = "b-1";
    bus.name = "Drums";
    bus.effects = {effect("fx-b", "delay")};
    p.arrangement.buses = {bus};
    p.arrangement.master.effects = {effect("fx-old", "delay")};
    p.arrangement.master.automation = {{0, "fx-old", "mix", 0.5f, false}, {1, "mix", "gain", -3, false}};
    return p;
}

// The owner's chain as the open document holds it.
project::EffectChain chain_of(DocumentRig& f, const ChainOwner& owner) {
    return f.with([&](OpenDocument& d) -> project::EffectChain {
        const project::Arrangement& a = d.project.arrangement;
        switch (owner.kind) {
            case Kind::Tab: return d.project.tracks.at(owner.track).effects;
            case Kind::Audio: return a.audio_tracks.at(0).effects;
            case Kind::Midi: return a.midi_tracks.at(0).effects;
            case Kind::Bus: return a.buses.at(0).effects;
            case Kind::Master: return a.master.effects;
        }
        return {};
    });
}

std::string error_of(const base::Result<DocumentView>& r) { return r ? std::string("ok") : r.error(); }

const ChainTestBuild kRefuses = [](const project::EffectChain&) -> base::Result<void> {
    return base::fail(std::string("Unknown effect \"wah\"."));
};

}  // namespace

TEST(ReplaceChain, EveryOwnerTakesTheChainAsOneStep) {
    struct Case {
        const char* name;
        ChainOwner owner;
        ChainOwner missing;
        const char* missing_sentence;
    };
    const Case cases[] = {
        {"tab track", {Kind::Tab, 1, {}}, {Kind::Tab, 7, {}}, "No track 8."},
        {"audio track", {Kind::Audio, 0, "a-1"}, {Kind::Audio, 0, "a-9"}, "No audio track a-9."},
        {"MIDI track", {Kind::Midi, 0, "m-1"}, {Kind::Midi, 0, "m-9"}, "No MIDI track m-9."},
        {"bus", {Kind::Bus, 0, "b-1"}, {Kind::Bus, 0, "b-9"}, "No bus b-9."},
        {"master", {Kind::Master, 0, {}}, {Kind::Master, 0, {}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.open(small_song(), mixed_project());
        const project::Project before = f.with([](OpenDocument& d) { return d.project; });
        const project::EffectChain chain = {effect("fx-new", "gain", {{"gain", 2}}), effect("fx-two", "delay")};
        std::vector<project::EffectChain> built;
        const ChainTestBuild recording = [&](const project::EffectChain& tested) -> base::Result<void> {
            built.push_back(tested);
            return {};
        };

        // The test build's refusal changes nothing.
        EXPECT_EQ(error_of(replace_chain(f.docs, c.owner, chain, kRefuses)), "Unknown effect \"wah\".");
        EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before);
        if (c.missing_sentence) {
            EXPECT_EQ(error_of(replace_chain(f.docs, c.missing, chain, recording)), c.missing_sentence);
            EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before);
        }

        const std::size_t events = f.events.changes().size();
        built.clear();
        ASSERT_EQ(error_of(replace_chain(f.docs, c.owner, chain, recording)), "ok");
        EXPECT_EQ(built, std::vector<project::EffectChain>{chain}) << "the chain given was test-built";
        EXPECT_EQ(chain_of(f, c.owner), chain);
        EXPECT_EQ(f.undo_steps(), 1u);
        EXPECT_EQ(f.events.changes().size(), events + 1);
        ASSERT_TRUE(undo(f.docs));
        EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before) << "one undo takes it back";
    }
}

TEST(ReplaceChain, WithoutASongTheTestBuildComesFirstButForATabTrack) {
    struct Case {
        ChainOwner owner;
        const char* sentence;
    };
    const Case cases[] = {
        {{Kind::Tab, 0, {}}, "No song is open."},
        {{Kind::Audio, 0, "a-1"}, "Unknown effect \"wah\"."},
        {{Kind::Midi, 0, "m-1"}, "Unknown effect \"wah\"."},
        {{Kind::Bus, 0, "b-1"}, "Unknown effect \"wah\"."},
        {{Kind::Master, 0, {}}, "Unknown effect \"wah\"."},
    };
    DocumentRig f;
    for (const Case& c : cases)
        EXPECT_EQ(error_of(replace_chain(f.docs, c.owner, {effect("fx-1", "wah")}, kRefuses)), c.sentence)
            << static_cast<int>(c.owner.kind);
}

TEST(ReplaceChain, TabTrackAndMasterCheckValuesAndDropTheAutomationOfGoneEffects) {
    for (const ChainOwner& owner : {ChainOwner{Kind::Tab, 1, {}}, ChainOwner{Kind::Master, 0, {}}}) {
        SCOPED_TRACE(static_cast<int>(owner.kind));
        DocumentRig f;
        f.open(small_song(), mixed_project());
        EXPECT_EQ(error_of(replace_chain(f.docs, owner, {effect("fx-new", "gain", {{"gain", std::nanf("")}})}, {})),
                  "Effect settings must be numbers.");
        EXPECT_EQ(chain_of(f, owner), project::EffectChain{effect("fx-old", "delay")});

        ASSERT_EQ(error_of(replace_chain(f.docs, owner, {effect("fx-new", "gain")}, {})), "ok");
        f.with([&](OpenDocument& d) {
            if (owner.kind == Kind::Tab) {
                ASSERT_EQ(d.project.tracks[1].automation.size(), 1u);
                EXPECT_EQ(d.project.tracks[1].automation[0].effect, "mix");
            } else {
                ASSERT_EQ(d.project.arrangement.master.automation.size(), 1u);
                EXPECT_EQ(d.project.arrangement.master.automation[0].effect, "mix");
            }
        });
    }
}

}  // namespace replace_chain_test
