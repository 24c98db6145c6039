/*
 * Holds the default GYRE settings and converts them to and from a JSON document. Writing builds a
 * tree of juce::var values, leaving layer sources and impulses to their own writers. Reading
 * starts from a default-constructed object, overlays the fields it finds after limiting their
 * ranges, and copies the result to the caller at the end. A field missing from the document
 * therefore usually keeps its default, and a rejected document leaves the caller's settings
 * unchanged. Text should pass through parseJsonText first to give the document that
 * readGyreSettings expects.
 */
#include "gyre_settings.hpp"

#include <ortle/base/numbers.hpp>

#include <algorithm>
#include <cmath>

#include "gyre_values.hpp"
#include "json_guard.hpp"
#include "qze.h"

namespace fernhollow {

namespace {

// Widens to double explicitly, the floating-point type juce::var stores.
juce::var number(float v) { return juce::var(static_cast<double>(v)); }

juce::var floatArray(const float* values, int count) {
    juce::Array<juce::var> out;
    out.ensureStorageAllocated(count);
    for (int i = 0; i < count; ++i) out.add(number(values[i]));
    return juce::var(out);
}

// The name from a layer or macro entry: its first `limit` characters, or none when empty.
void readName(const juce::var& entry, juce::String& name, int limit) {
    const juce::String text = entry["name"].toString();
    if (text.isNotEmpty()) name = text.substring(0, limit);
}

}  // namespace

// Takes each core default from the engine's parameter table, then replaces a few. The order
// matters, since the loop over the table would overwrite the replacements.
GyreSettings::GyreSettings() {
    for (int i = 0; i < gyre_core_count; ++i) core[static_cast<size_t>(i)] = qze_gyre_param_info(static_cast<uint32_t>(i))->def;
    core[0] = -0.45f;
    core[1] = 0.45f;
    core[21] = 0.8f;
    static constexpr int gens[3] = {1, 0, 7};
    for (int k = 0; k < 3; ++k) {
        const auto kk = static_cast<size_t>(k);
        // Layer values start at 24 with 42 per layer, so this sets entries 26, 68 and 110.
        core[static_cast<size_t>(24 + 42 * k + 2)] = 0.6f;
        source[kk].patch.name = "Velvet Pad";
        // The first layer starts with a patch and the other two with kind 0, though all three
        // carry the same patch name.
        source[kk].kind = k == 0 ? 2 : 0;
        impulse[kk].gen = gens[k];
        impulse[kk].genSeconds = 2.5f;
        impulse[kk].seed = 7 * k + 11;
        // Points each layer at the next one, wrapping round: 1, 2, 0.
        impulse[kk].live = (k + 1) % 3;
        layerName[kk] = "LAYER " + juce::String(k + 1);
    }
    for (int k = 0; k < 4; ++k) macroName[static_cast<size_t>(k)] = "MACRO " + juce::String(k + 1);
}

// Returns the fallback when the container is not an object or the key is absent or null. A value
// of another type is converted by juce::var, so text that is not a number gives 0 and not the
// fallback.
float numberOr(const juce::var& object, const juce::Identifier& key, float fallback) {
    if (!object.isObject()) return fallback;
    const juce::var& v = object[key];
    if (v.isVoid() || v.isUndefined()) return fallback;
    return static_cast<float>(static_cast<double>(v));
}

// Runs the separate text check before handing the text to the JUCE parser. The output is assigned
// on success alone, so a failed call leaves it as it was.
bool parseJsonText(const juce::String& text, juce::var& out) {
    if (checkJsonText(text) != JsonTextCheck::parses) return false;
    juce::var parsed;
    if (juce::JSON::parse(text, parsed).failed()) return false;
    out = parsed;
    return true;
}

juce::var writeGyreSettings(const GyreSettings& s, PathForm form) {
    auto* doc = new juce::DynamicObject();
    // The var takes shared ownership of the object at once; the raw pointer stays usable for as
    // long as result lives.
    juce::var result(doc);
    // readGyreSettings treats a document without this number as version 1 and then forces
    // legacyWobble on.
    doc->setProperty("v", 2);
    doc->setProperty("core", floatArray(s.core.data(), gyre_core_count));
    juce::Array<juce::var> layers;
    for (size_t k = 0; k < 3; ++k) {
        auto* layer = new juce::DynamicObject();
        layer->setProperty("name", s.layerName[k]);
        layer->setProperty("src", writeLayerSource(s.source[k], form));
        layer->setProperty("imp", writeLayerImpulse(s.impulse[k], form));
        layers.add(juce::var(layer));
    }
    doc->setProperty("layers", layers);
    doc->setProperty("path", s.path);
    doc->setProperty("sync", s.sync);
    doc->setProperty("rate", number(s.rate));
    doc->setProperty("spread", number(s.spread));
    doc->setProperty("tapeAge", number(s.tapeAge));
    juce::Array<juce::var> drawn;
    // The count is limited before it is used as an index, so a bad value cannot read past the
    // point arrays.
    const int count = std::clamp(s.drawnCount, 0, gyre_drawn_points);
    for (int i = 0; i < count; ++i) {
        const auto ii = static_cast<size_t>(i);
        drawn.add(juce::var(juce::Array<juce::var>{number(s.drawnX[ii]), number(s.drawnY[ii])}));
    }
    doc->setProperty("drawn", drawn);
    auto* fx = new juce::DynamicObject();
    juce::Array<juce::var> on;
    for (bool b : s.fxOn) on.add(b);
    fx->setProperty("on", on);
    fx->setProperty("amt", floatArray(s.fxAmount.data(), 6));
    fx->setProperty("ens", s.ensembleMode);
    fx->setProperty("rev", s.reverbMode);
    fx->setProperty("bbdSync", s.bbdSync);
    fx->setProperty("oilSync", s.oilSync);
    doc->setProperty("fx", juce::var(fx));
    juce::Array<juce::var> macros;
    for (size_t k = 0; k < 4; ++k) {
        auto* macro = new juce::DynamicObject();
        macro->setProperty("name", s.macroName[k]);
        macro->setProperty("v", number(s.macroValue[k]));
        macros.add(juce::var(macro));
    }
    doc->setProperty("macros", macros);
    juce::Array<juce::var> mods;
    for (int i = 0; i < gyre_mod_slots; ++i) {
        const ModSlot& m = s.mods[static_cast<size_t>(i)];
        // Slots without a source or with no amount are left out. Each written entry carries its
        // slot number, so the reader can put it back in the same place despite the gaps.
        if (m.source == 0 || m.amount == 0.0f) continue;
        mods.add(juce::var(juce::Array<juce::var>{i, m.source, m.destination, number(m.amount)}));
    }
    doc->setProperty("mods", mods);
    auto* preset = new juce::DynamicObject();
    preset->setProperty("name", s.presetName);
    preset->setProperty("kind", s.presetKind);
    preset->setProperty("dirty", s.dirty);
    doc->setProperty("preset", juce::var(preset));
    doc->setProperty("shape", s.shape);
    doc->setProperty("puckDrift", number(s.puckDrift));
    doc->setProperty("legacyWobble", s.legacyWobble);
    auto* input = new juce::DynamicObject();
    input->setProperty("trim", number(s.inputTrim));
    juce::Array<juce::var> inputLayers;
    for (size_t k = 0; k < 3; ++k) {
        auto* layer = new juce::DynamicObject();
        layer->setProperty("src", s.inputSource[k]);
        layer->setProperty("imp", s.inputImpulse[k]);
        layer->setProperty("gate", s.inputGate[k]);
        layer->setProperty("window", number(s.inputWindow[k]));
        inputLayers.add(juce::var(layer));
    }
    input->setProperty("layers", inputLayers);
    doc->setProperty("input", juce::var(input));
    return result;
}

// Rejects a document without a core array, setting the error text. Other missing or badly shaped
// parts are tolerated and fall back field by field.
bool readGyreSettings(const juce::var& doc, GyreSettings& target, juce::String& error) {
    if (!doc.isObject() || !doc["core"].isArray()) {
        error = "not an GYRE preset";
        return false;
    }
    // Work happens on a local copy with default values, so the caller's object changes in one
    // assignment at the end.
    GyreSettings s;
    const auto* core = doc["core"].getArray();
    // A shorter array leaves the remaining values at their defaults and extra entries are ignored.
    // Each value is limited to the range in the parameter table.
    for (int i = 0; i < std::min(core->size(), gyre_core_count); ++i) {
        const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<uint32_t>(i));
        s.core[static_cast<size_t>(i)] = clampf(static_cast<float>(static_cast<double>(core->getReference(i))), info->min, info->max);
    }
    if (const auto* layers = doc["layers"].getArray()) {
        for (int k = 0; k < std::min(layers->size(), 3); ++k) {
            const auto kk = static_cast<size_t>(k);
            const juce::var& layer = layers->getReference(k);
            readName(layer, s.layerName[kk], 24);
            // The layer is emptied first so that the constructor's defaults do not show through
            // where the entry omits something.
            s.source[kk] = LayerSource();
            readLayerSource(layer["src"], s.source[kk]);
            s.impulse[kk] = LayerImpulse();
            readLayerImpulse(layer["imp"], s.impulse[kk]);
            // For kind 1 with from 0, the path is taken directly from the nested file object. A
            // missing level in the chain yields a void var, not a failure.
            if (s.source[kk].kind == 1 && s.source[kk].from == 0) s.source[kk].path = layer["src"]["file"]["path"].toString();
            if (s.impulse[kk].kind == 1 && s.impulse[kk].from == 0) s.impulse[kk].path = layer["imp"]["file"]["path"].toString();
        }
    }
    s.path = std::clamp(truncInt(numberOr(doc, "path", 0.0f)), 0, 3);
    s.sync = static_cast<bool>(doc["sync"]);
    s.rate = clampf(numberOr(doc, "rate", 0.35f), 0.0f, 1.0f);
    s.spread = clampf(numberOr(doc, "spread", 0.7f), 0.0f, 1.0f);
    s.tapeAge = clampf(numberOr(doc, "tapeAge", 0.0f), 0.0f, 1.0f);
    if (const auto* drawn = doc["drawn"].getArray()) {
        // A list that is present replaces the default drawing even when empty; a document without
        // the list keeps the default.
        s.drawnCount = 0;
        for (const auto& point : *drawn) {
            if (s.drawnCount >= gyre_drawn_points) break;
            const auto* xy = point.getArray();
            // Malformed points are skipped before the count rises, so the stored points stay
            // contiguous: a bad second entry of three leaves two points, at 0 and 1.
            if (xy == nullptr || xy->size() < 2) continue;
            const auto i = static_cast<size_t>(s.drawnCount++);
            s.drawnX[i] = clampf(static_cast<float>(static_cast<double>(xy->getReference(0))), -1.0f, 1.0f);
            s.drawnY[i] = clampf(static_cast<float>(static_cast<double>(xy->getReference(1))), -1.0f, 1.0f);
        }
    }
    if (const juce::var& fx = doc["fx"]; fx.isObject()) {
        const auto* on = fx["on"].getArray();
        const auto* amt = fx["amt"].getArray();
        for (int k = 0; k < 6; ++k) {
            const auto kk = static_cast<size_t>(k);
            // The two arrays are checked separately, so a short or missing one leaves the
            // remaining switches or amounts at their defaults.
            if (on != nullptr && on->size() > k) s.fxOn[kk] = static_cast<bool>(on->getReference(k));
            if (amt != nullptr && amt->size() > k) s.fxAmount[kk] = clampf(static_cast<float>(static_cast<double>(amt->getReference(k))), 0.0f, 1.0f);
        }
        s.ensembleMode = std::clamp(truncInt(numberOr(fx, "ens", 1.0f)), 1, 4);
        s.reverbMode = std::clamp(truncInt(numberOr(fx, "rev", 0.0f)), 0, 1);
        s.bbdSync = std::clamp(truncInt(numberOr(fx, "bbdSync", 0.0f)), 0, 13);
        s.oilSync = std::clamp(truncInt(numberOr(fx, "oilSync", 0.0f)), 0, 13);
    }
    if (const auto* macros = doc["macros"].getArray()) {
        for (int k = 0; k < std::min(macros->size(), 4); ++k) {
            const auto kk = static_cast<size_t>(k);
            readName(macros->getReference(k), s.macroName[kk], 16);
            s.macroValue[kk] = clampf(numberOr(macros->getReference(k), "v", 0.5f), 0.0f, 1.0f);
        }
    }
    if (const auto* mods = doc["mods"].getArray()) {
        for (const auto& entry : *mods) {
            const auto* items = entry.getArray();
            if (items == nullptr || items->size() < 4) continue;
            const int slot = toInt(items->getReference(0));
            // An entry with a slot number out of range is dropped, while source, destination and
            // amount are limited instead. Source 20 is the highest number the runtime's control
            // update feeds.
            if (slot < 0 || slot >= gyre_mod_slots) continue;
            ModSlot& m = s.mods[static_cast<size_t>(slot)];
            m.source = std::clamp(toInt(items->getReference(1)), 0, 20);
            m.destination = std::clamp(toInt(items->getReference(2)), 0, gyre_core_count - 1);
            m.amount = clampf(static_cast<float>(static_cast<double>(items->getReference(3))), -1.0f, 1.0f);
        }
    }
    if (const juce::var& preset = doc["preset"]; preset.isObject()) {
        s.presetName = preset["name"].toString().substring(0, 40);
        // Any text other than U is read as F, so the kind has just these two values.
        s.presetKind = preset["kind"].toString() == "U" ? "U" : "F";
        s.dirty = static_cast<bool>(preset["dirty"]);
    }
    const int version = truncInt(numberOr(doc, "v", 1.0f));
    // Below version 2 the field in the document is not consulted.
    s.legacyWobble = version < 2 ? true : static_cast<bool>(doc["legacyWobble"]);
    // Without a stored shape, a non-zero path supplies it, otherwise 1. A document with path 2 and
    // no shape gets shape 2. The path must therefore be read before this line.
    s.shape = std::clamp(truncInt(numberOr(doc, "shape", s.path != 0 ? static_cast<float>(s.path) : 1.0f)), 1, 3);
    s.puckDrift = clampf(numberOr(doc, "puckDrift", 0.0f), 0.0f, 1.0f);
    if (const juce::var& input = doc["input"]; input.isObject()) {
        s.inputTrim = clampf(numberOr(input, "trim", 0.0f), -24.0f, 24.0f);
        if (const auto* layers = input["layers"].getArray()) {
            for (int k = 0; k < std::min(layers->size(), 3); ++k) {
                const auto kk = static_cast<size_t>(k);
                const juce::var& layer = layers->getReference(k);
                s.inputSource[kk] = static_cast<bool>(layer["src"]);
                s.inputImpulse[kk] = static_cast<bool>(layer["imp"]);
                // Any number that does not truncate to 0 becomes 1.
                s.inputGate[kk] = truncInt(numberOr(layer, "gate", 0.0f)) != 0 ? 1 : 0;
                const float w = numberOr(layer, "window", 0.25f);
                // Snaps to one of four window lengths, 0.1, 0.25, 0.5 or 1, at fixed thresholds:
                // 0.3 becomes 0.25 and 0.8 becomes 1. NaN fails each comparison and also ends at
                // 1.
                s.inputWindow[kk] = w <= 0.17f ? 0.1f : w <= 0.37f ? 0.25f : w <= 0.75f ? 0.5f : 1.0f;
            }
        }
    }
    target = s;
    return true;
}

}  // namespace fernhollow
