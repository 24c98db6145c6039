#pragma once
// The GYRE sound as a value: the settings record with its layer descriptors, and their JSON
// documents. The record is a plain value: copies share the layers' decoded samples.

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace fernhollow {

namespace gyre {
struct SampleData;
}
using SamplePtr = std::shared_ptr<const gyre::SampleData>;

// A CINDERA patch by name, with the base64 QZP1 text of a user preset (empty for a factory one).
struct PatchRef {
    juce::String name{"Walnut Bass"};
    juce::String qzp;
    bool operator==(const PatchRef&) const = default;
};

struct LayerSource {
    int kind = 2;  // 0 off, 1 sample, 2 synth
    PatchRef patch;
    int from = 0;  // 0 file, 1 print
    SamplePtr sample;
    juce::String path;
    int printNote = 60;
    float printSeconds = 2.0f;
    float printHold = 1.2f;
    float root = 60.0f;
    bool operator==(const LayerSource&) const = default;
};

struct LayerImpulse {
    int kind = 1;  // 0 off, 1 sample, 2 synth, 3 live
    int from = 2;  // 0 file, 2 generated
    int gen = 0;
    float genSeconds = 2.0f;
    int seed = 1;
    SamplePtr sample;
    juce::String path;
    PatchRef patch;
    int printNote = 60;
    float printSeconds = 1.5f;
    float printHold = 0.5f;
    int live = 0;
    float root = 60.0f;
    float start = 0.0f;
    float length = 0.0f;
    float pitch = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.01f;
    float tilt = 0.0f;
    float damp = 0.0f;
    float age = 0.0f;
    bool reverse = false;
    float gain = 0.8f;
    bool operator==(const LayerImpulse&) const = default;
};

struct ModSlot {
    int source = 0;  // 0 none
    int destination = 0;
    float amount = 0.0f;
    bool operator==(const ModSlot&) const = default;
};

constexpr int gyre_core_count = 150;
constexpr int gyre_mod_slots = 32;
constexpr int gyre_drawn_points = 64;

struct GyreSettings {
    std::array<float, gyre_core_count> core{};
    std::array<LayerSource, 3> source;
    std::array<LayerImpulse, 3> impulse;
    std::array<juce::String, 3> layerName;
    int path = 0;
    bool sync = false;
    float rate = 0.35f;
    float spread = 0.7f;
    float tapeAge = 0.0f;
    int drawnCount = 0;
    std::array<float, gyre_drawn_points> drawnX{};
    std::array<float, gyre_drawn_points> drawnY{};
    std::array<bool, 6> fxOn{};
    std::array<float, 6> fxAmount{0.3f, 0.35f, 0.4f, 0.3f, 0.3f, 0.3f};
    int ensembleMode = 1;
    int reverbMode = 0;
    int bbdSync = 0;
    int oilSync = 0;
    std::array<float, 4> macroValue{0.5f, 0.5f, 0.5f, 0.5f};
    std::array<juce::String, 4> macroName;
    std::array<ModSlot, gyre_mod_slots> mods{};
    juce::String presetName{"INIT"};
    juce::String presetKind{"F"};
    bool dirty = false;
    int shape = 1;
    float puckDrift = 0.0f;
    bool legacyWobble = false;
    float inputTrim = 0.0f;
    std::array<bool, 3> inputSource{};
    std::array<bool, 3> inputImpulse{};
    std::array<int, 3> inputGate{};
    std::array<float, 3> inputWindow{0.25f, 0.25f, 0.25f};

    GyreSettings();
    bool operator==(const GyreSettings&) const = default;
};

// Where a settings document goes. The page sees the live paths; a document that leaves the
// machine (preset file, host state) carries only the samples' file names.
enum class PathForm { full, fileName };

// The settings document (an object, keys in the document's order); never fails.
juce::var writeGyreSettings(const GyreSettings& settings, PathForm form = PathForm::full);
// Replaces `settings` from a document and answers true; refuses only a value that is not an
// object with a "core" array ("not an GYRE preset" in `error`, `settings` untouched). Missing
// keys take defaults, numbers are clamped, names cut.
bool readGyreSettings(const juce::var& document, GyreSettings& settings, juce::String& error);
// The key's value as a float; the fallback when the value is not an object, the key is absent
// or its value is void or undefined.
float numberOr(const juce::var& object, const juce::Identifier& key, float fallback);
// Parses JSON text into a value with the framework's parser; false for text that parser refuses
// and for text it cannot read safely (checkJsonText, json_guard.hpp): nesting deeper than 64
// levels, integers beyond 64 bits, exponents of more than six digits, no digit after a "-".
// Every text anything of the plug-in reads as JSON comes through here.
bool parseJsonText(const juce::String& text, juce::var& out);

// Layer descriptors.
juce::var writeLayerSource(const LayerSource& source, PathForm form = PathForm::full);
juce::var writeLayerImpulse(const LayerImpulse& impulse, PathForm form = PathForm::full);
// Apply only the keys present; a value that is not an object changes nothing. `sample` and
// `path` are never changed.
void readLayerSource(const juce::var& value, LayerSource& source);
void readLayerImpulse(const juce::var& value, LayerImpulse& impulse);
// {"name"} plus "qzp" when it is not empty.
juce::var writePatchRef(const PatchRef& patch);
// From an object: "name" and "qzp" as text (missing: empty); anything else changes nothing.
void readPatchRef(const juce::var& value, PatchRef& patch);
// {"name","path","seconds","embedded","detected"} for a sample; {"name","path","missing": true}
// for a path alone; {} otherwise.
juce::var describeSampleFile(const SamplePtr& sample, const juce::String& path, PathForm form = PathForm::full);
// "print" 1, "generated" 2, anything else 0 (file).
int parseFrom(const juce::String& text);
// The text after a path's last "/" or "\" (the whole text when it has neither): the file name
// of a path written on this system or on Windows.
juce::String fileNameOfPath(const juce::String& path);

}  // namespace fernhollow
