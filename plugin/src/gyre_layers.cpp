// The layers' source and impulse descriptors as JSON objects.

#include "gyre_settings.hpp"
#include "gyre_values.hpp"
#include "layer_samples.hpp"

namespace fernhollow {

namespace {

juce::var number(float v) { return juce::var(static_cast<double>(v)); }

// The inverse of parseFrom; both treat an unknown value as "file".
const char* fromWord(int from) { return from == 1 ? "print" : from == 2 ? "generated" : "file"; }

// The field's present value is the fallback, and the result is clamped either way, so an old value
// outside the range is pulled in too.
void readClamped(const juce::var& object, const char* key, float& field, float lo, float hi) {
    field = clampf(numberOr(object, key, field), lo, hi);
}

void readClamped(const juce::var& object, const char* key, int& field, int lo, int hi) {
    field = std::clamp(truncInt(numberOr(object, key, static_cast<float>(field))), lo, hi);
}

}  // namespace

// Takes the later of the two separators, so paths in Windows and Unix style both work. With
// neither present cut is -1 and the whole text comes back.
juce::String fileNameOfPath(const juce::String& path) {
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

int parseFrom(const juce::String& text) {
    if (text == "print") return 1;
    if (text == "generated") return 2;
    return 0;
}

// "qzp" is left out when empty; readPatchRef turns the missing key back into an empty text. The
// returned var holds the reference-counted object.
juce::var writePatchRef(const PatchRef& patch) {
    auto* o = new juce::DynamicObject();
    o->setProperty("name", patch.name);
    if (patch.qzp.isNotEmpty()) o->setProperty("qzp", patch.qzp);
    return juce::var(o);
}

// Anything but an object leaves the patch alone. An object replaces both fields, so one that
// carries just a name clears the earlier qzp.
void readPatchRef(const juce::var& value, PatchRef& patch) {
    if (!value.isObject()) return;
    patch.name = value["name"].toString();
    patch.qzp = value["qzp"].toString();
}

// A loaded sample is described from its own data and wins over the path. A path without a sample
// is reported as missing, and with neither the object stays empty.
juce::var describeSampleFile(const SamplePtr& sample, const juce::String& path, PathForm form) {
    auto* o = new juce::DynamicObject();
    if (sample != nullptr) {
        o->setProperty("name", sample->name);
        o->setProperty("path", form == PathForm::fileName ? fileNameOfPath(sample->path) : sample->path);
        // The rate check avoids a division by zero; 96000 frames at 48000 give 2 seconds.
        o->setProperty("seconds", sample->sampleRate > 0.0 ? static_cast<double>(sample->frames()) / sample->sampleRate : 0.0);
        o->setProperty("embedded", !sample->embedded.isEmpty());
        o->setProperty("detected", static_cast<double>(sample->detected));
    } else if (path.isNotEmpty()) {
        o->setProperty("name", fileNameOfPath(path));
        o->setProperty("path", form == PathForm::fileName ? fileNameOfPath(path) : path);
        o->setProperty("missing", true);
    }
    return juce::var(o);
}

// readLayerSource takes back each key except "file": the sample and its path are not restored from
// this object.
juce::var writeLayerSource(const LayerSource& s, PathForm form) {
    auto* o = new juce::DynamicObject();
    o->setProperty("kind", s.kind == 1 ? "sample" : s.kind == 2 ? "synth" : "off");
    o->setProperty("from", fromWord(s.from));
    o->setProperty("patch", writePatchRef(s.patch));
    o->setProperty("file", describeSampleFile(s.sample, s.path, form));
    o->setProperty("printNote", s.printNote);
    o->setProperty("printSeconds", number(s.printSeconds));
    o->setProperty("printHold", number(s.printHold));
    o->setProperty("root", number(s.root));
    return juce::var(o);
}

// Adds the "live" kind and the shaping values to what a source has. As there, "file" is for
// display by the receiver and readLayerImpulse does not read it.
juce::var writeLayerImpulse(const LayerImpulse& i, PathForm form) {
    auto* o = new juce::DynamicObject();
    o->setProperty("kind", i.kind == 1 ? "sample" : i.kind == 2 ? "synth" : i.kind == 3 ? "live" : "off");
    o->setProperty("from", fromWord(i.from));
    o->setProperty("gen", i.gen);
    o->setProperty("genSeconds", number(i.genSeconds));
    o->setProperty("seed", i.seed);
    o->setProperty("file", describeSampleFile(i.sample, i.path, form));
    o->setProperty("patch", writePatchRef(i.patch));
    o->setProperty("printNote", i.printNote);
    o->setProperty("printSeconds", number(i.printSeconds));
    o->setProperty("printHold", number(i.printHold));
    o->setProperty("live", i.live);
    o->setProperty("root", number(i.root));
    o->setProperty("start", number(i.start));
    o->setProperty("length", number(i.length));
    o->setProperty("pitch", number(i.pitch));
    o->setProperty("fadeIn", number(i.fadeIn));
    o->setProperty("fadeOut", number(i.fadeOut));
    o->setProperty("tilt", number(i.tilt));
    o->setProperty("damp", number(i.damp));
    o->setProperty("age", number(i.age));
    o->setProperty("reverse", i.reverse);
    o->setProperty("gain", number(i.gain));
    return juce::var(o);
}

// Applies a partial update: an absent "kind", "from" or "patch" keeps its old value, and a value
// that is no object changes nothing. The sample and path are not touched.
void readLayerSource(const juce::var& v, LayerSource& s) {
    const auto* o = v.getDynamicObject();
    if (o == nullptr) return;
    if (o->hasProperty("kind")) {
        const juce::String k = v["kind"].toString();
        s.kind = k == "sample" ? 1 : k == "synth" ? 2 : 0;
    }
    if (o->hasProperty("from")) s.from = parseFrom(v["from"].toString());
    // A source has no generated form, so "generated" falls back to file. The check also runs when
    // "from" is absent and so corrects a stored 2.
    if (s.from == 2) s.from = 0;
    readPatchRef(v["patch"], s.patch);
    readClamped(v, "printNote", s.printNote, 0, 127);
    readClamped(v, "printSeconds", s.printSeconds, 0.05f, 8.0f);
    readClamped(v, "printHold", s.printHold, 0.0f, 8.0f);
    readClamped(v, "root", s.root, 0.0f, 127.0f);
}

// Works like readLayerSource, with its own ranges: the print times end at 6 seconds here and at 8
// for a source.
void readLayerImpulse(const juce::var& v, LayerImpulse& i) {
    const auto* o = v.getDynamicObject();
    if (o == nullptr) return;
    if (o->hasProperty("kind")) {
        const juce::String k = v["kind"].toString();
        i.kind = k == "sample" ? 1 : k == "synth" ? 2 : k == "live" ? 3 : 0;
    }
    if (o->hasProperty("from")) i.from = parseFrom(v["from"].toString());
    // The reverse of the rule for sources: an impulse does not keep "print", which becomes
    // "generated".
    if (i.from == 1) i.from = 2;
    readClamped(v, "gen", i.gen, 0, 7);
    readClamped(v, "genSeconds", i.genSeconds, 0.05f, 6.0f);
    readClamped(v, "seed", i.seed, 0, 1073741824);
    readPatchRef(v["patch"], i.patch);
    readClamped(v, "printNote", i.printNote, 0, 127);
    readClamped(v, "printSeconds", i.printSeconds, 0.05f, 6.0f);
    readClamped(v, "printHold", i.printHold, 0.0f, 6.0f);
    readClamped(v, "live", i.live, 0, 2);
    readClamped(v, "root", i.root, 0.0f, 127.0f);
    readClamped(v, "start", i.start, 0.0f, 60.0f);
    readClamped(v, "length", i.length, 0.0f, 6.0f);
    readClamped(v, "pitch", i.pitch, -24.0f, 24.0f);
    readClamped(v, "fadeIn", i.fadeIn, 0.0f, 2.0f);
    readClamped(v, "fadeOut", i.fadeOut, 0.0f, 3.0f);
    readClamped(v, "tilt", i.tilt, -1.0f, 1.0f);
    readClamped(v, "damp", i.damp, 0.0f, 1.0f);
    readClamped(v, "age", i.age, 0.0f, 1.0f);
    // Needs the key check because a missing value converts to false and would switch reverse off
    // in a partial update.
    if (o->hasProperty("reverse")) i.reverse = static_cast<bool>(v["reverse"]);
    readClamped(v, "gain", i.gain, 0.0f, 4.0f);
}

}  // namespace fernhollow
