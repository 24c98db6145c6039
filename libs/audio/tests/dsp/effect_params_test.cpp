// The parameter tables of every processor kind, checked in one pass: each processor states its
// kind's table, starts at each default, stores what it is given by the entry's kind (both ends
// clamped, NaN as the kind says) and resolves its own names exactly.

#include "ortle/audio/dsp/effect_kinds.hpp"
#include "ortle/audio/dsp/effect_params.hpp"
#include "ortle/audio/graph/hw_insert.hpp"
#include "test_values.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kInf;
using testing::kNaN;

struct Subject {
    std::string kind;
    std::function<std::unique_ptr<Effect>()> make;
};

// Every built-in kind, and the hardware insert (which the desktop side builds from its spec).
std::vector<Subject> subjects() {
    std::vector<Subject> out;
    for (const std::string_view kind : builtin_effect_kinds()) {
        out.push_back({std::string(kind), [kind] { return new_builtin_effect(kind, 48000); }});
    }
    out.push_back({"hw.insert", [] { return std::unique_ptr<Effect>(new_hw_insert()); }});
    return out;
}

// The one parameter whose processor keeps a rule of its own: the convolution reverb takes its
// room whole by cutting the fraction off, and passes a NaN over.
bool truncated_choice(const std::string& kind, const EffectParam& param) {
    return kind == "reverb.convolution" && param.name == "room";
}

// The tremolo's sync, unlike the delays', takes a NaN as off.
bool nan_is_off(const std::string& kind, const EffectParam& param) {
    return kind == "mod.tremolo" && param.name == "sync";
}

// What a fresh processor holds after being given `value` for parameter `index`.
float stored_after(const Subject& s, std::size_t index, float value) {
    auto fx = s.make();
    fx->set_param(index, value);
    return fx->param_value(index);
}

TEST(EffectParams, EveryProcessorStatesItsKindsTable) {
    for (const Subject& s : subjects()) {
        SCOPED_TRACE(s.kind);
        const auto fx = s.make();
        const std::span<const EffectParam> table = builtin_effect_params(s.kind);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(fx->params().data(), table.data());
        EXPECT_EQ(fx->params().size(), table.size());
        std::set<std::string_view> names;
        for (const EffectParam& p : table) {
            SCOPED_TRACE(std::string(p.name));
            EXPECT_TRUE(names.insert(p.name).second) << "a name twice";
            EXPECT_LE(p.min, p.max);
            EXPECT_GE(p.default_value, p.min);
            EXPECT_LE(p.default_value, p.max);
            if (p.kind != ParamKind::continuous) {
                EXPECT_EQ(p.min, 0.0f);
                EXPECT_EQ(std::round(p.max), p.max);
                EXPECT_EQ(std::round(p.default_value), p.default_value);
            }
            if (p.kind == ParamKind::toggle) {
                EXPECT_EQ(p.max, 1.0f);
            }
            if (p.outside) {
                EXPECT_EQ(p.kind, ParamKind::choice);
                EXPECT_GE(*p.outside, p.min);
                EXPECT_LE(*p.outside, p.max);
            }
        }
    }
    EXPECT_TRUE(builtin_effect_params("plugin").empty());
    EXPECT_TRUE(builtin_effect_params("Dyn.Gate").empty());
    EXPECT_TRUE(builtin_effect_params("").empty());
}

TEST(EffectParams, DefaultsClampsAndNaN) {
    for (const Subject& s : subjects()) {
        const std::span<const EffectParam> table = builtin_effect_params(s.kind);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const EffectParam& p = table[i];
            SCOPED_TRACE(s.kind + " " + std::string(p.name));
            EXPECT_EQ(s.make()->param_value(i), p.default_value);
            const float span = p.max - p.min;
            const float middle = p.min + span / 2;
            for (const float high : {p.max + span + 1, kInf}) {
                const float want = p.kind == ParamKind::choice ? p.outside.value_or(p.max) : p.max;
                EXPECT_EQ(stored_after(s, i, high), truncated_choice(s.kind, p) ? p.max : want) << high;
            }
            for (const float low : {p.min - span - 1, -kInf}) {
                const float want = p.kind == ParamKind::choice ? p.outside.value_or(p.min) : p.min;
                EXPECT_EQ(stored_after(s, i, low), truncated_choice(s.kind, p) ? p.min : want) << low;
            }
            // A NaN after a value inside the range.
            auto fx = s.make();
            switch (p.kind) {
                case ParamKind::continuous:
                    fx->set_param(i, middle);
                    EXPECT_EQ(fx->param_value(i), middle);
                    fx->set_param(i, kNaN);
                    EXPECT_EQ(fx->param_value(i), nan_is_off(s.kind, p) ? 0.0f : middle);  // else left as it was
                    break;
                case ParamKind::toggle:
                    EXPECT_EQ(stored_after(s, i, 0.5f), 1.0f);
                    EXPECT_EQ(stored_after(s, i, 0.49f), 0.0f);
                    fx->set_param(i, 1.0f);
                    fx->set_param(i, kNaN);
                    EXPECT_EQ(fx->param_value(i), 0.0f);  // off
                    break;
                case ParamKind::choice:
                    if (truncated_choice(s.kind, p)) {
                        EXPECT_EQ(stored_after(s, i, p.max - 0.5f), p.max - 1);
                        fx->set_param(i, p.max);
                        fx->set_param(i, kNaN);
                        EXPECT_EQ(fx->param_value(i), p.max);  // passed over
                    } else {
                        EXPECT_EQ(stored_after(s, i, p.max - 0.5f), p.max);  // halves away from zero
                        EXPECT_EQ(stored_after(s, i, p.max - 0.51f), p.max - 1);
                        fx->set_param(i, p.max);
                        fx->set_param(i, kNaN);
                        EXPECT_EQ(fx->param_value(i), 0.0f);
                    }
                    break;
            }
        }
    }
}

// A tempo-synced length is kept however long; anything but a length above 0 turns sync off, and
// a NaN leaves the delays' sync as it was.
TEST(EffectParams, SyncKeepsAnyLength) {
    for (const std::string_view kind : {"mod.tremolo", "delay.digital", "delay.tape", "delay.analog"}) {
        SCOPED_TRACE(kind);
        auto fx = new_builtin_effect(kind, 48000);
        const std::size_t sync = *fx->param_index("sync");
        for (const float length : {1.5f, 4.0f, 1e9f, 1e-40f}) {
            fx->set_param(sync, length);
            EXPECT_EQ(fx->param_value(sync), length);
        }
        fx->set_param(sync, -1.0f);
        EXPECT_EQ(fx->param_value(sync), 0.0f);
        fx->set_param(sync, 4.0f);
        fx->set_param(sync, kNaN);
        EXPECT_EQ(fx->param_value(sync), kind == "mod.tremolo" ? 0.0f : 4.0f);
    }
}

// An index past the table (kNoParam among them) changes nothing and reads as NaN.
TEST(EffectParams, IndicesPastTheTableAreIgnored) {
    for (const Subject& s : subjects()) {
        SCOPED_TRACE(s.kind);
        auto fx = s.make();
        const std::size_t n = fx->params().size();
        fx->set_param(n, 1.0f);
        fx->set_param(kNoParam, 1.0f);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(fx->param_value(i), fx->params()[i].default_value);
        EXPECT_TRUE(std::isnan(fx->param_value(n)));
        EXPECT_TRUE(std::isnan(fx->param_value(kNoParam)));
    }
}

// Names are compared byte for byte: each resolves to its own index, by the processor and by its
// kind alike; the same name cut short, lengthened or in another case resolves to nothing.
TEST(EffectParams, NamesResolveExactly) {
    for (const Subject& s : subjects()) {
        const auto fx = s.make();
        const std::span<const EffectParam> table = fx->params();
        const auto in_table = [&](const std::string& name) { return find_param(table, name).has_value(); };
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::string name(table[i].name);
            SCOPED_TRACE(s.kind + " " + name);
            EXPECT_EQ(fx->param_index(name), i);
            EXPECT_EQ(builtin_param_index(s.kind, name), i);
            std::string upper = name;
            upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
            for (const std::string& other : {name.substr(0, name.size() - 1), name + "x", upper, name + '\0'}) {
                if (in_table(other)) continue;
                EXPECT_EQ(fx->param_index(other), std::nullopt) << other;
                EXPECT_EQ(builtin_param_index(s.kind, other), kNoParam) << other;
            }
        }
        EXPECT_EQ(fx->param_index(""), std::nullopt);
    }
    // The equaliser's band numbers may carry leading zeros; bands 0 and 9 do not exist.
    EXPECT_EQ(builtin_param_index("eq.parametric", "b03gain"), builtin_param_index("eq.parametric", "b3gain"));
    EXPECT_EQ(builtin_param_index("eq.parametric", "b000000000008q"), builtin_param_index("eq.parametric", "b8q"));
    for (const char* name : {"b0on", "b9on", "b10gain", "b3", "bgain", "b3Gain"}) {
        EXPECT_EQ(builtin_param_index("eq.parametric", name), kNoParam) << name;
    }
    EXPECT_EQ(builtin_param_index("plugin", "gain"), kNoParam);
    EXPECT_EQ(builtin_param_index("Dyn.Gate", "threshold"), kNoParam);
}

// The parameters the processors take without offering them stay out of the effects' panels.
TEST(EffectParams, ParametersTakenButNotOffered) {
    std::vector<std::string> hidden;
    for (const Subject& s : subjects()) {
        for (const EffectParam& p : builtin_effect_params(s.kind)) {
            if (!p.offered) hidden.push_back(s.kind + " " + std::string(p.name));
        }
    }
    EXPECT_EQ(hidden, (std::vector<std::string>{"drive.fuzz mode", "mod.chorus feedback", "mod.vibe feedback",
                                                "delay.digital wobble", "delay.tape wobble", "delay.analog wobble",
                                                "reverb.plate dwell", "reverb.hall dwell"}));
}

}  // namespace
}  // namespace ortle::audio
