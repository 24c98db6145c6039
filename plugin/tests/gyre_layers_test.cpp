// The layers' source and impulse descriptors: their JSON objects and the readers that apply only
// the keys present.

#include <gtest/gtest.h>

#include "gyre_settings.hpp"
#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "shell_support.hpp"

namespace gyre_layers_test {

namespace {

using namespace fernhollow;

// A text that does not parse fails the test but still returns an empty value, so the remaining
// checks run on.
juce::var json(const char* text) {
    juce::var v;
    EXPECT_TRUE(parseJsonText(juce::String::fromUTF8(text), v)) << text;
    return v;
}

// The reader changes its argument in place. Taking the start value by copy lets a test give its
// own starting point and still compare it with the result.
LayerSource source(const char* text, LayerSource start = {}) {
    readLayerSource(json(text), start);
    return start;
}

LayerImpulse impulse(const char* text, LayerImpulse start = {}) {
    readLayerImpulse(json(text), start);
    return start;
}

TEST(GyreLayers, SourceReaderEdgeCases) {
    // A source has no generated origin, so the word counts as unknown and falls back to 0, the
    // file.
    EXPECT_EQ(source("{\"from\": \"generated\"}").from, 0);
    EXPECT_EQ(source("{\"from\": \"print\"}").from, 1);
    // An unknown or null kind turns the source off, while an absent key keeps the default 2, a
    // synth. A key that is present with a bad value is thus not the same as a missing one.
    EXPECT_EQ(source("{\"kind\": \"live\"}").kind, 0);
    EXPECT_EQ(source("{\"kind\": null}").kind, 0);
    EXPECT_EQ(source("{\"kind\": \"sample\"}").kind, 1);
    EXPECT_EQ(source("{}").kind, 2);
    EXPECT_FLOAT_EQ(source("{\"printSeconds\": 0}").printSeconds, 0.05f);
    EXPECT_FLOAT_EQ(source("{\"printSeconds\": 10}").printSeconds, 8.0f);
    EXPECT_FLOAT_EQ(source("{\"printHold\": 7.5}").printHold, 7.5f);
    // Notes are whole numbers up to 127, so 130.7 ends at the upper limit.
    EXPECT_EQ(source("{\"printNote\": 130.7}").printNote, 127);
    // Numbers written as text are accepted, and text that is no number reads as 0.
    EXPECT_FLOAT_EQ(source("{\"root\": \"62.5\"}").root, 62.5f);
    EXPECT_FLOAT_EQ(source("{\"root\": \"abc\"}").root, 0.0f);
    // A field whose key is absent keeps its value, but is clamped.
    LayerSource wide;
    wide.printSeconds = 20.0f;
    wide.from = 2;
    // An empty object is not a way around the limits: 20 seconds become 8, and from 2, which a
    // source does not have, becomes 0.
    const LayerSource clamped = source("{}", wide);
    EXPECT_FLOAT_EQ(clamped.printSeconds, 8.0f);
    EXPECT_EQ(clamped.from, 0);
    // Values that are not objects change nothing.
    LayerSource changed;
    // Starts from values that differ from the defaults, so a reader that reset the source on bad
    // input would be caught as well.
    changed.kind = 1;
    changed.path = "/x/y.wav";
    for (const juce::var& v : {juce::var(42), juce::var(), json("[1, 2]"), juce::var("sample")}) {
        LayerSource s = changed;
        readLayerSource(v, s);
        EXPECT_EQ(s, changed);
    }
    // Sample and path are never read.
    const LayerSource kept = source("{\"path\": \"/etc/passwd\", \"file\": {\"path\": \"/etc/passwd\"}}", changed);
    EXPECT_EQ(kept.path, "/x/y.wav");
}

TEST(GyreLayers, ImpulseReaderEdgeCases) {
    // Printing is not an origin for impulses either, but here the fallback is 2, generated, where
    // a source falls back to 0.
    EXPECT_EQ(impulse("{\"from\": \"print\"}").from, 2);
    EXPECT_EQ(impulse("{\"from\": \"file\"}").from, 0);
    const LayerImpulse live = impulse("{\"kind\": \"live\", \"live\": 5}");
    EXPECT_EQ(live.kind, 3);
    // The choice of live input is limited to 2 at most, and the next case shows that an absent key
    // keeps the value it started from.
    EXPECT_EQ(live.live, 2);
    LayerImpulse one;
    one.live = 1;
    EXPECT_EQ(impulse("{\"kind\": \"synth\"}", one).live, 1);
    LayerImpulse named;
    named.patch.qzp = "AAAA";
    // A patch object replaces the whole reference. Its missing "qzp" therefore clears the old
    // data, which would otherwise belong to a different name. A patch given as a string is ignored
    // and changes nothing.
    const LayerImpulse pad = impulse("{\"patch\": {\"name\": \"Velvet Pad\"}}", named);
    EXPECT_EQ(pad.patch.name, "Velvet Pad");
    EXPECT_EQ(pad.patch.qzp, "");
    EXPECT_EQ(impulse("{\"patch\": \"Velvet Pad\"}", named).patch, named.patch);
    EXPECT_EQ(impulse("{\"seed\": -3}").seed, 0);
    // The upper limit is 2 to the power of 30, and negative seeds become 0.
    EXPECT_EQ(impulse("{\"seed\": 2000000000}").seed, 1073741824);
    EXPECT_FLOAT_EQ(impulse("{\"printSeconds\": 10}").printSeconds, 6.0f);
    EXPECT_FLOAT_EQ(impulse("{\"genSeconds\": 0}").genSeconds, 0.05f);
    EXPECT_EQ(impulse("{\"gen\": 9}").gen, 7);
    // Each field has its own range: the same 5 gives a fade-in of 2 and a fade-out of 3. The text
    // "1" counts as true for the reverse switch.
    const LayerImpulse clamped = impulse(
        "{\"start\": 99, \"length\": -1, \"pitch\": 30, \"fadeIn\": 5, \"fadeOut\": 5, \"tilt\": -2, \"damp\": 2,"
        " \"age\": -1, \"gain\": 9, \"reverse\": \"1\"}");
    EXPECT_FLOAT_EQ(clamped.start, 60.0f);
    EXPECT_FLOAT_EQ(clamped.length, 0.0f);
    EXPECT_FLOAT_EQ(clamped.pitch, 24.0f);
    EXPECT_FLOAT_EQ(clamped.fadeIn, 2.0f);
    EXPECT_FLOAT_EQ(clamped.fadeOut, 3.0f);
    EXPECT_FLOAT_EQ(clamped.tilt, -1.0f);
    EXPECT_FLOAT_EQ(clamped.damp, 1.0f);
    EXPECT_FLOAT_EQ(clamped.age, 0.0f);
    EXPECT_FLOAT_EQ(clamped.gain, 4.0f);
    EXPECT_TRUE(clamped.reverse);
    LayerImpulse reversed;
    reversed.reverse = true;
    EXPECT_TRUE(impulse("{}", reversed).reverse);
    EXPECT_FALSE(impulse("{\"reverse\": false}", reversed).reverse);
}

TEST(GyreLayers, WrittenObjects) {
    PatchRef p;
    // The "qzp" key is written only when there is data, so a plain reference stays a name alone.
    EXPECT_EQ(toJson(writePatchRef(p)), "{\"name\": \"Walnut Bass\"}");
    p.qzp = "UVpQMQ==";
    EXPECT_EQ(toJson(writePatchRef(p)), "{\"name\": \"Walnut Bass\", \"qzp\": \"UVpQMQ==\"}");
    // Comparing the text fixes the order of the keys too. The hold time is a float of 1.2 widened
    // to double, hence the long fraction, and "file" is empty because there is neither a sample
    // nor a path.
    EXPECT_EQ(toJson(writeLayerSource(LayerSource())),
              "{\"kind\": \"synth\", \"from\": \"file\", \"patch\": {\"name\": \"Walnut Bass\"}, \"file\": {}, "
              "\"printNote\": 60, \"printSeconds\": 2.0, \"printHold\": 1.200000047683716, \"root\": 60.0}");
    const juce::String imp = toJson(writeLayerImpulse(LayerImpulse()));
    EXPECT_TRUE(imp.startsWith("{\"kind\": \"sample\", \"from\": \"generated\", \"gen\": 0, \"genSeconds\": 2.0, "
                               "\"seed\": 1, \"file\": {}, \"patch\": {\"name\": \"Walnut Bass\"}, \"printNote\": 60,"))
        << imp;
    EXPECT_TRUE(imp.endsWith("\"reverse\": false, \"gain\": 0.800000011920929}")) << imp;
    LayerImpulse live;
    live.kind = 3;
    // The writers do not fail on numbers outside their tables: an unknown origin is written as
    // "file" and, below, an unknown kind as "off".
    live.from = 7;
    EXPECT_TRUE(toJson(writeLayerImpulse(live)).startsWith("{\"kind\": \"live\", \"from\": \"file\""));
    LayerSource off;
    off.kind = 9;
    off.from = 1;
    EXPECT_TRUE(toJson(writeLayerSource(off)).startsWith("{\"kind\": \"off\", \"from\": \"print\""));
}

TEST(GyreLayers, DescribeSampleFile) {
    // With neither a sample nor a path the object is empty. With only a path it is marked as
    // missing, so a reader can tell an unused slot from a lost file.
    EXPECT_EQ(toJson(describeSampleFile(nullptr, "")), "{}");
    EXPECT_EQ(toJson(describeSampleFile(nullptr, "D:\\kits\\plate.wav")),
              "{\"name\": \"plate.wav\", \"path\": \"D:\\\\kits\\\\plate.wav\", \"missing\": true}");
    EXPECT_EQ(toJson(describeSampleFile(nullptr, "/home/a/kits/plate.wav")),
              "{\"name\": \"plate.wav\", \"path\": \"/home/a/kits/plate.wav\", \"missing\": true}");
    EXPECT_EQ(toJson(describeSampleFile(nullptr, "/home/a/kits/plate.wav", PathForm::fileName)),
              "{\"name\": \"plate.wav\", \"path\": \"plate.wav\", \"missing\": true}");
    const auto sample = fernhollow_test::make_sample("tone.wav", 96000, 48000.0);
    // Once there is a sample, its own name and path are used and the path argument is ignored. The
    // length is 96000 / 48000 = 2 seconds.
    EXPECT_EQ(toJson(describeSampleFile(sample, "ignored")),
              "{\"name\": \"tone.wav\", \"path\": \"/home/someone/kits/tone.wav\", \"seconds\": 2.0, \"embedded\": true, "
              "\"detected\": " + toJson(juce::var(static_cast<double>(sample->detected))) + "}");
    EXPECT_EQ(describeSampleFile(sample, "", PathForm::fileName)["path"].toString(), "tone.wav");
    // The sample is shared, so the rate is changed on a copy. A rate of 0 must give 0 seconds, as
    // a division would give a value that JSON cannot hold.
    auto rateless = std::make_shared<gyre::SampleData>(*sample);
    rateless->sampleRate = 0.0;
    EXPECT_EQ(static_cast<double>(describeSampleFile(rateless, "")["seconds"]), 0.0);
}

TEST(GyreLayers, FileNameOfPath) {
    // Both separators count on each platform and the last of either kind decides, as in the two
    // mixed cases. A path that ends in a separator has an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b/c.wav", "c.wav"}, {"C:\\kits\\plate.wav", "plate.wav"}, {"plain.wav", "plain.wav"},
        {"../x.wav", "x.wav"},   {"a\\b/c.wav", "c.wav"},              {"a/b\\c.wav", "c.wav"},
        {"/dir/", ""},           {"", ""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(fileNameOfPath(path), name) << path;
}

TEST(GyreLayers, WrittenDescriptorsReadBackEqual) {
    // The values lie within the reader's limits, since clamping would change them on the way back.
    // Sample and path stay unset because they are not read from the object.
    LayerSource s;
    s.kind = 1;
    s.from = 1;
    s.patch = {"Iron Bell", "QUJD"};
    s.printNote = 55;
    s.printSeconds = 3.0f;
    s.printHold = 2.0f;
    s.root = 55.5f;
    LayerSource sBack;
    readLayerSource(writeLayerSource(s), sBack);
    EXPECT_EQ(sBack, s);
    LayerImpulse i;
    i.kind = 2;
    i.from = 0;
    i.gen = 5;
    i.genSeconds = 4.5f;
    // Differs from the default seed of 1, so leaving the field out of the writer or the reader
    // would show in the comparison.
    i.seed = 77;
    i.patch = {"Glass Pluck", ""};
    i.printNote = 72;
    i.printSeconds = 1.1f;
    i.printHold = 0.3f;
    i.live = 2;
    i.root = 72.0f;
    i.start = 1.5f;
    i.length = 2.0f;
    i.pitch = -12.0f;
    i.fadeIn = 0.2f;
    i.fadeOut = 0.5f;
    i.tilt = -0.3f;
    i.damp = 0.4f;
    i.age = 0.1f;
    i.reverse = true;
    i.gain = 1.6f;
    LayerImpulse iBack;
    readLayerImpulse(writeLayerImpulse(i), iBack);
    EXPECT_EQ(iBack, i);
    EXPECT_EQ(parseFrom("print"), 1);
    EXPECT_EQ(parseFrom("generated"), 2);
    // The match is case-sensitive, and an unknown word gives 0, the file.
    EXPECT_EQ(parseFrom("Print"), 0);
}

}  // namespace

}  // namespace gyre_layers_test
