/*
 * Turns the automation points of a track setup into display rows, one for each point and in the
 * same order. A point's effect id is looked up in the track's effect chain, that effect's kind in
 * the catalogue, and the parameter among the specs of that kind. Where a link of this chain is
 * broken, a fallback text takes its place, so a point is still listed after its effect is gone.
 */
#include "ortle/document/view/automation_view.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"

namespace ortle::document {
namespace {

// This id is tested before the effect chain is searched, so an effect in the chain with the same
// id would not be reached.
constexpr std::string_view kMixEffect = "mix";

// A fraction shown in per cent: value × 100 rounded to a whole number, an exact half going to
// the even neighbour, then " %".
std::string percent_text(float value) {
    const float hundredfold = value * 100.0f;
    // Catches NaN and infinity, and also a finite value so large that the product overflows.
    if (!std::isfinite(hundredfold)) return base::display_f32(hundredfold) + " %";
    // The largest finite float has 39 digits before the point, so 64 bytes hold the sign and all
    // digits.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, hundredfold, std::chars_format::fixed, 0);
    std::string text(buf, res.ptr);
    text += " %";
    return text;
}

// The value as the parameter's unit shows it.
std::string value_text(float value, std::string_view unit) {
    if (unit.empty()) return base::display_f32(value);
    if (unit == "toggle") return value >= 0.5f ? "on" : "off";
    if (unit == "%") return percent_text(value);
    // Two decimals are kept, halves going away from zero: 3.14159 becomes 314.159, then 314, then
    // 3.14.
    const float hundredths = std::round(value * 100.0f) / 100.0f;
    return base::fill("{} {}", base::display_f32(hundredths), unit);
}

// The result points into the chain and is valid only as long as the chain is. The first match
// wins, and null means no match.
const project::EffectSpec* find_effect(const project::EffectChain& chain, std::string_view id) {
    for (const project::EffectSpec& effect : chain) {
        if (effect.id == id) return &effect;
    }
    return nullptr;
}

const EffectInfo* find_kind(std::span<const EffectInfo> catalogue, std::string_view kind) {
    for (const EffectInfo& info : catalogue) {
        if (info.kind == kind) return &info;
    }
    return nullptr;
}

const ParamSpec* find_param(const EffectInfo& info, std::string_view id) {
    for (const ParamSpec& spec : info.params) {
        if (spec.id == id) return &spec;
    }
    return nullptr;
}

AutomationView describe_point(const project::AutomationPoint& point, const project::EffectChain& chain,
                              std::span<const EffectInfo> catalogue) {
    AutomationView view;
    view.s = point.space;
    view.effect = point.effect;
    view.param = point.param;
    view.value = point.value;
    view.ramp = point.ramp;

    std::string value;
    if (point.effect == kMixEffect) {
        view.effect_name = "Mixer";
        view.param_label = point.param == "pan" ? "Pan" : "Volume";
        value = base::display_f32(point.value);
    } else {
        const project::EffectSpec* effect = find_effect(chain, point.effect);
        // An effect missing from the chain and a kind missing from the catalogue both leave info
        // null and share the fallback below.
        const EffectInfo* info = effect ? find_kind(catalogue, effect->kind) : nullptr;
        if (info == nullptr) {
            view.effect_name = "(removed effect)";
            view.param_label = point.param;
            value = base::display_f32(point.value);
        } else {
            view.effect_name = info->name;
            if (const ParamSpec* spec = find_param(*info, point.param)) {
                view.param_label = spec->label;
                view.unit = spec->unit;
            } else {
                view.param_label = point.param;
            }
            // Uses the unit set just above, so the spec must be looked up first.
            value = value_text(point.value, view.unit);
        }
    }
    view.detail = base::fill("{} · {} → {}{}", view.effect_name, view.param_label, value,
                             point.ramp ? " (ramp)" : "");
    return view;
}

}  // namespace

std::vector<AutomationView> automation_views(const project::TrackSetup& setup, std::span<const EffectInfo> catalogue) {
    std::vector<AutomationView> views;
    views.reserve(setup.automation.size());
    for (const project::AutomationPoint& point : setup.automation) {
        views.push_back(describe_point(point, setup.effects, catalogue));
    }
    return views;
}

}  // namespace ortle::document
