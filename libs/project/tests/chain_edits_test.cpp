/*
 * Covers the edits made to a chain of effects and the automation that refers to its effects by id.
 * One check refuses settings that are not finite, one edit inserts an effect while keeping ids
 * unique, and pruning removes points whose effect is gone. The tests use small chains built from
 * an id, and compare ids in order where position matters.
 */
#include "ortle/project/effects/chain_edits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ortle::project {
namespace {

// Without a key this gives a built-in equaliser; with one it gives a plugin effect that carries
// the key.
EffectSpec fx(std::string id, std::string key = {}) {
    EffectSpec e{.id = std::move(id), .kind = key.empty() ? "eq.parametric" : "plugin"};
    if (!key.empty()) e.plugin = PluginRef{"vst3", "/p.vst3", "c", "P", "V", key};
    return e;
}

// Reduces a chain to its ids, so a failed comparison prints the order of the effects and not whole
// records.
std::vector<std::string> ids(const EffectChain& chain) {
    std::vector<std::string> out;
    for (const EffectSpec& e : chain) out.push_back(e.id);
    return out;
}

TEST(ChainEdits, EffectValuesMustBeFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {inf, -inf, std::nanf("")}) {
        EffectSpec e = fx("fx-1");
        // The bad value comes after a good one, and its effect after a sound effect, so a check
        // that looked just at the first of either would miss it.
        e.params = {{"gain", 1}, {"freq", bad}};
        const EffectChain chain{fx("fx-2"), e};
        const auto checked = check_effect_values(chain);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), "Effect settings must be numbers.");
    }
    EffectSpec fine = fx("fx-1");
    // Very large but finite values pass: this check is about being a number, not about being in a
    // parameter's range.
    fine.params = {{"gain", -1e30f}, {"q", 0}};
    EXPECT_TRUE(check_effect_values(EffectChain{fine}));
}

TEST(ChainEdits, InsertPlacesAndClearsAHeldId) {
    struct Case {
        std::optional<std::size_t> at;
        const char* id;
        std::vector<std::string> after;
    };
    // No position, or one past the end such as 99, appends. When the id is already in the chain,
    // the effect there keeps it and the new one goes in with an empty id, so automation already
    // pointing at that id still finds the old effect.
    for (const Case& c : std::vector<Case>{{0, "fx-9", {"fx-9", "fx-1", "fx-2"}},
                                           {1, "fx-9", {"fx-1", "fx-9", "fx-2"}},
                                           {99, "fx-9", {"fx-1", "fx-2", "fx-9"}},
                                           {std::nullopt, "fx-9", {"fx-1", "fx-2", "fx-9"}},
                                           {0, "fx-2", {"", "fx-1", "fx-2"}}}) {
        EffectChain chain{fx("fx-1"), fx("fx-2")};
        insert_effect(chain, fx(c.id), c.at);
        EXPECT_EQ(ids(chain), c.after);
    }
}

TEST(ChainEdits, PruningTakesEachOwnerAgainstItsOwnChain) {
    std::vector<TrackSetup> setups(1);
    setups[0].effects = {fx("fx-1")};
    // "fx-2" exists on the MIDI track below but not in this setup, so its point must go. Looking
    // ids up across the whole project would wrongly keep it.
    setups[0].automation = {{0, "fx-1", "gain", 1, false}, {1, "fx-2", "gain", 1, false}, {2, "mix", "volume", 1, false}};
    Arrangement arr;
    MidiTrack m;
    m.effects = {fx("fx-2")};
    m.automation = {{0, "fx-1", "gain", 1, false}, {1, "fx-2", "gain", 1, false}};
    arr.midi_tracks.push_back(m);
    AudioTrack a;
    // This track has no effects at all, yet its "mix" point stays, because "mix" names the channel
    // strip and not an effect in the chain.
    a.fx_automation = {{0, "fx-1", "gain", 1, false}, {0, "mix", "gain", 1, false}};
    arr.audio_tracks.push_back(a);
    Bus b;
    b.effects = {fx("FX-1")};
    // The chain holds "FX-1", so the point on "fx-1" counts as belonging to no effect.
    b.automation = {{0, "fx-1", "gain", 1, false}, {0, "FX-1", "gain", 1, false}};
    arr.buses.push_back(b);
    arr.master.effects = {fx("fx-3")};
    arr.master.automation = {{0, "fx-3", "gain", 1, false}, {0, "Mix", "gain", 1, false}};
    prune_all_effect_automation(setups, arr);
    // The points that remain keep their order, so the "mix" point moves from index 2 to index 1.
    ASSERT_EQ(setups[0].automation.size(), 2u);
    EXPECT_EQ(setups[0].automation[1].effect, "mix");
    ASSERT_EQ(arr.midi_tracks[0].automation.size(), 1u);
    EXPECT_EQ(arr.midi_tracks[0].automation[0].effect, "fx-2");
    ASSERT_EQ(arr.audio_tracks[0].fx_automation.size(), 1u);
    EXPECT_EQ(arr.audio_tracks[0].fx_automation[0].effect, "mix");
    ASSERT_EQ(arr.buses[0].automation.size(), 1u) << "ids are compared exactly";
    EXPECT_EQ(arr.buses[0].automation[0].effect, "FX-1");
    ASSERT_EQ(arr.master.automation.size(), 1u) << "only the lower-case mix is the strip";
    EXPECT_EQ(arr.master.automation[0].effect, "fx-3");
}

}  // namespace
}  // namespace ortle::project
