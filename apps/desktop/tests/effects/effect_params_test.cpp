// The check of automation values against the effect catalogue.

#include "ortle/document/effect_params.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/document_names.hpp"
#include "effects/effect_catalog.hpp"

namespace ortle::desktop::effect_params_test {
namespace {

// Runs a table of automation values through check_automation_value and compares either the refusal
// sentence or the float it hands back. The rows start with values that aren't finite, which are
// refused even where the kind or parameter is wrong too, and go on to plug-in ids, the convolution
// room, unknown names and clamping. The catalogue is built once and shared by the rows; a last
// call passes an empty one.
TEST(CheckAutomationValue, RefusalsInOrderAndClamps) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Must outlive the table, whose row keeps only the pointer from c_str().
    const std::string room_refusal =
        "The reverb's room can't be automated (each room is a new reverb): pick a rig for that part of the song "
        "instead.";
    const struct {
        const char* kind;
        const char* param;
        float value;
        const char* error;  // none: accepted
        // Rows with an error leave this out, so it is zero-initialised and not read.
        float stored;
    } cases[] = {
        // Not a number comes first, whatever the rest.
        {"plugin", "-1", inf, "Automation values must be numbers."},
        {"wah.wah", "x", -inf, "Automation values must be numbers."},
        {"dyn.gate", "threshold", nan, "Automation values must be numbers."},
        // Plug-in parameters by their unsigned 32-bit id, clamped to 0..1.
        {"plugin", "+7", 1.5f, nullptr, 1.0f},
        {"plugin", "0", -0.5f, nullptr, 0.0f},
        {"plugin", "4294967295", 0.25f, nullptr, 0.25f},
        {"plugin", "-1", 0.5f, "Plugin parameters are automated by their id, not \"-1\"."},
        {"plugin", "7a", 0.5f, "Plugin parameters are automated by their id, not \"7a\"."},
        {"plugin", "", 0.5f, "Plugin parameters are automated by their id, not \"\"."},
        {"plugin", "+", 0.5f, "Plugin parameters are automated by their id, not \"+\"."},
        {"plugin", "4294967296", 0.5f, "Plugin parameters are automated by their id, not \"4294967296\"."},
        // The convolution reverb's room, then its other parameters clamped.
        {"reverb.convolution", "room", 2.0f, room_refusal.c_str()},
        {"reverb.convolution", "lowcut", 5.0f, nullptr, 20.0f},
        {"reverb.convolution", "mix", 2.0f, nullptr, 1.0f},
        // Unknown kinds name nothing; unknown parameters name the effect.
        {"wah.wah", "threshold", 0.0f, "Unknown effect."},
        {"Dyn.Gate", "threshold", 0.0f, "Unknown effect."},
        {"dyn.gate", "Threshold", 0.0f, "Noise Gate has no \"Threshold\" setting."},
        {"amp.amp", "drive", 0.0f, "Amp + Cab has no \"drive\" setting."},
        // Clamped to the catalogue's range.
        {"dyn.gate", "threshold", -120.0f, nullptr, -90.0f},
        {"dyn.gate", "threshold", -40.0f, nullptr, -40.0f},
        {"delay.tape", "sync", 9.0f, nullptr, 4.0f},
        {"eq.parametric", "b8q", 0.0f, nullptr, 0.1f},
        {"hw.insert", "latency", 1e9f, nullptr, 48000.0f},
    };
    const std::vector<EffectInfo> catalogue = builtin_effect_catalog();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.param);
        project::EffectSpec spec;
        spec.kind = c.kind;
        const base::Result<float> got = check_automation_value(catalogue, spec, c.param, c.value);
        if (c.error) {
            // An ASSERT ends the whole test, so the rows after a wrongly accepted value don't run.
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got) << got.error();
            // Compared exactly, not within a tolerance: a value outside the range must come back
            // as the bound itself, so 9.0 for the tape delay's sync gives 4.0, and one inside it
            // unchanged, as -40.0 does.
            EXPECT_EQ(*got, c.stored);
        }
    }
    // Without a catalogue every built-in kind is unknown.
    project::EffectSpec gate;
    gate.kind = "dyn.gate";
    // The table above gets this kind and parameter accepted, so only the empty catalogue can cause
    // the refusal.
    EXPECT_EQ(check_automation_value({}, gate, "threshold", 0.0f).error(), "Unknown effect.");
}

}  // namespace
}  // namespace ortle::desktop::effect_params_test
