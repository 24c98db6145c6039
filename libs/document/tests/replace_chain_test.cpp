// A whole chain replaced for every kind of owner: the chain in place as one undo step, the
// owner's own refusals in its own order (a tab track named by position read first, as its
// commands read it), the test build's refusal before or after "No song is open." as the owner's
// change checks, and the tab track's and master's value check and automation pruning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "document_rig.hpp"
#include "ortle/base/try.hpp"
#include "ortle/document/effect_changes.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/replace_chain.hpp"

namespace replace_chain_test {

using namespace ortle;
using namespace ortle::document;
using namespace ortle::document::testing;

namespace {

project::Project mixed_project() {
    project::Project p = small_project();
    p.tracks[1].effects = {effect("fx-old", "delay")};
    p.tracks[1].automation = {{0, "fx-old", "mix", 0.5f, false}, {4, "mix", "volume", 90, false}};
    add_chain_owners(p, effect("fx-a", "delay"), effect("fx-m", "delay"), effect("fx-b", "delay"),
                     effect("fx-old", "delay"));
    p.arrangement.master.automation = {{0, "fx-old", "mix", 0.5f, false}, {1, "mix", "gain", -3, false}};
    return p;
}

// A tab track by its position, as the tab-track commands name it.
struct TabAt {
    std::uint64_t position = 0;
};
// Whose chain a case replaces.
using Owner = std::variant<ChainRef, TabAt>;

// The replacement as a command makes it: a tab track's position read first (its refusals before
// the test build), then the chain replaced by its reference.
base::Result<DocumentView> replace(Docs& docs, const Owner& owner, project::EffectChain chain,
                                   const ChainTestBuild& test_build) {
    ChainRef ref;
    if (const auto* at = std::get_if<TabAt>(&owner)) {
        ORTLE_TAKE(found, tab_chain_at(docs, at->position));
        ref = std::move(found);
    } else {
        ref = std::get<ChainRef>(owner);
    }
    return replace_chain(docs, ref, std::move(chain), test_build);
}

// The owner's chain as the open document holds it.
project::EffectChain chain_of(DocumentRig& f, const Owner& owner) {
    return f.with([&](OpenDocument& d) -> project::EffectChain {
        if (const auto* at = std::get_if<TabAt>(&owner)) return d.project.tracks.at(at->position).effects;
        const project::EffectChain* chain = find_chain(d, std::get<ChainRef>(owner));
        return chain != nullptr ? *chain : project::EffectChain{};
    });
}

const ChainTestBuild kRefuses = [](const project::EffectChain&) -> base::Result<void> {
    return base::fail(std::string("Unknown effect \"wah\"."));
};

}  // namespace

TEST(ReplaceChain, EveryOwnerTakesTheChainAsOneStep) {
    struct Case {
        const char* name;
        Owner owner;
        Owner missing;
        const char* missing_sentence;
    };
    const Case cases[] = {
        {"tab track", TabAt{1}, TabAt{7}, "No track 8."},
        {"tab track by its set-up", ChainRef(TabChain{"t-2"}), ChainRef(TabChain{"t-9"}), "No track t-9."},
        {"audio track", ChainRef(AudioChain{"a-1"}), ChainRef(AudioChain{"a-9"}), "No audio track a-9."},
        {"MIDI track", ChainRef(MidiChain{"m-1"}), ChainRef(MidiChain{"m-9"}), "No MIDI track m-9."},
        {"bus", ChainRef(BusChain{"b-1"}), ChainRef(BusChain{"b-9"}), "No bus b-9."},
        {"master", ChainRef(MasterChain{}), ChainRef(MasterChain{}), nullptr},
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
        EXPECT_EQ(error_of(replace(f.docs, c.owner, chain, kRefuses)), "Unknown effect \"wah\".");
        EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before);
        if (c.missing_sentence) {
            EXPECT_EQ(error_of(replace(f.docs, c.missing, chain, recording)), c.missing_sentence);
            EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before);
        }

        const std::size_t events = f.events.changes().size();
        built.clear();
        ASSERT_EQ(error_of(replace(f.docs, c.owner, chain, recording)), "ok");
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
        const char* name;
        Owner owner;
        const char* sentence;
    };
    const Case cases[] = {
        {"tab track", TabAt{0}, "No song is open."},
        {"tab track by its set-up", ChainRef(TabChain{"t-1"}), "No song is open."},
        {"audio track", ChainRef(AudioChain{"a-1"}), "Unknown effect \"wah\"."},
        {"MIDI track", ChainRef(MidiChain{"m-1"}), "Unknown effect \"wah\"."},
        {"bus", ChainRef(BusChain{"b-1"}), "Unknown effect \"wah\"."},
        {"master", ChainRef(MasterChain{}), "Unknown effect \"wah\"."},
    };
    DocumentRig f;
    for (const Case& c : cases)
        EXPECT_EQ(error_of(replace(f.docs, c.owner, {effect("fx-1", "wah")}, kRefuses)), c.sentence) << c.name;
}

// The first refusal of each owner when several apply: a tab track's missing track before the test
// build, every other owner's test build before its missing owner, and the test build before the
// value check.
TEST(ReplaceChain, EachOwnerRefusesInItsOwnOrder) {
    struct Case {
        const char* name;
        Owner owner;
        bool not_a_number;  // the chain holds a value that is not a number
        const char* sentence;
    };
    const Case cases[] = {
        {"missing tab track", TabAt{7}, false, "No track 8."},
        {"missing tab set-up", ChainRef(TabChain{"t-9"}), false, "No track t-9."},
        {"missing audio track", ChainRef(AudioChain{"a-9"}), false, "Unknown effect \"wah\"."},
        {"missing MIDI track", ChainRef(MidiChain{"m-9"}), false, "Unknown effect \"wah\"."},
        {"missing bus", ChainRef(BusChain{"b-9"}), false, "Unknown effect \"wah\"."},
        {"tab track's value", TabAt{1}, true, "Unknown effect \"wah\"."},
        {"master's value", ChainRef(MasterChain{}), true, "Unknown effect \"wah\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentRig f;
        f.open(small_song(), mixed_project());
        const project::Project before = f.with([](OpenDocument& d) { return d.project; });
        const project::EffectChain chain = {effect("fx-1", "gain", {{"gain", c.not_a_number ? std::nanf("") : 1.0f}})};
        EXPECT_EQ(error_of(replace(f.docs, c.owner, chain, kRefuses)), c.sentence);
        EXPECT_EQ(f.with([](OpenDocument& d) { return d.project; }), before);
        EXPECT_EQ(f.undo_steps(), 0u);
    }
}

TEST(ReplaceChain, TabTrackAndMasterCheckValuesAndDropTheAutomationOfGoneEffects) {
    for (const Owner& owner : {Owner(TabAt{1}), Owner(ChainRef(MasterChain{}))}) {
        const bool tab = std::holds_alternative<TabAt>(owner);
        SCOPED_TRACE(tab ? "tab track" : "master");
        DocumentRig f;
        f.open(small_song(), mixed_project());
        EXPECT_EQ(error_of(replace(f.docs, owner, {effect("fx-new", "gain", {{"gain", std::nanf("")}})}, {})),
                  "Effect settings must be numbers.");
        EXPECT_EQ(chain_of(f, owner), project::EffectChain{effect("fx-old", "delay")});

        ASSERT_EQ(error_of(replace(f.docs, owner, {effect("fx-new", "gain")}, {})), "ok");
        f.with([&](OpenDocument& d) {
            if (tab) {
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
