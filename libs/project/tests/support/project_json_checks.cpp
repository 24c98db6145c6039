/*
 * Builds one densely filled TrackSetup that tests can share as a sample.
 */
#include "project_json_checks.hpp"

namespace ortle::project::testing {

TrackSetup full_track_setup() {
    TrackSetup s;
    s.id = "t-3";
    // The quotes here and the é in the hat's file name make the writer and reader handle escaping
    // and non-ASCII text.
    s.name = "Lead \"A\"";
    s.color = "#ff8800";
    s.mix = Mix{100, 64, true, false};
    KitPad kick{36, "kit/kick.wav", {{"attack", 0.01f}, {"root", 36.0f}}, -3.5f, -0.25f, 0};
    KitPad hat{42, "kit/hat é.wav", {}, 0.0f, 0.5f, 1};
    s.source = Kit{{kick, hat}};
    // The two effects complement each other: each optional member left empty in `amp` is set in
    // `plug`, and the other way round.
    EffectSpec amp{"fx-1", "amp.amp", {{"drive", 3.0f}, {"mix", 0.1f}}, false, std::nullopt, std::nullopt,
                   std::string("irs/cab.wav"), std::string("Crunch")};
    EffectSpec plug{"fx-2", "plugin", {{"0", 0.5f}}, true,
                    PluginRef{"vst3", "/usr/lib/vst3/Echo.vst3", "ABCD", "Echo", "Maker", std::string("fx-2-state")},
                    std::string("b-1"), std::nullopt, std::nullopt};
    s.effects = {amp, plug};
    s.automation = {{0, "mix", "volume", 100.0f, false}, {16, "fx-1", "drive", 2.5f, true}};
    BusSend send{"b-1", -6.0f, true, false, {{0.0, "level", -12.0f, false}, {2.5, "level", 0.0f, true}}};
    s.routing = Routing{std::string("b-2"), {send}};
    s.capo = 3;
    s.lyrics = {{0, "Hel-"}, {4, "lo"}};
    s.chords = {{0, "Am7"}};
    s.velocities = {{4, 2, 90}};
    return s;
}

}  // namespace ortle::project::testing
