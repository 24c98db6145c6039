// The GYRE layer assets: what each description builds, the texts and waveform lists the layer
// shows, and the text helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "gyre_assets.hpp"
#include "layer_samples.hpp"
#include "shell_support.hpp"

namespace gyre_assets_test {

namespace {

using namespace fernhollow;

// Each test fills a LayerSource or LayerImpulse, passes it to the matching build function, and
// checks the returned asset together with the LayerStatus the same call filled in. source_of and
// impulse_of do the building and first plant marker values in the status, so a test can tell a
// field that was cleared from one that was never written. The last tests call the peak, note name
// and duration helpers directly. The constant here is a middle dot in UTF-8 between two spaces,
// which separates the parts of the expected subtitles.
const std::string dot = " \xC2\xB7 ";

// Only one of the two pointers is set, depending on which helper made the object. The build
// functions return raw pointers whose ownership passes to these members.
struct Built {
    std::unique_ptr<SourceAsset> source;
    std::unique_ptr<ImpulseAsset> impulse;
    LayerStatus status;
};

// The peak of 9 stands for a waveform left by an earlier build, which a source with nothing to
// play has to clear. The impulse name must come back unchanged, since a source build may write
// only its own half of the status.
Built source_of(const LayerSource& spec, double rate = 48000.0) {
    Built b;
    b.status.srcPeaks = {9.0f};
    b.status.impName = "untouched";
    b.source.reset(buildSourceAsset(spec, rate, b.status));
    return b;
}

// The mirror image of source_of: here the source name must survive. The seeded peak also lets the
// shaping failure test see that old peaks were kept.
Built impulse_of(int layer, const LayerImpulse& spec, bool keytrack = false, double rate = 48000.0) {
    Built b;
    b.status.impPeaks = {9.0f};
    b.status.srcName = "untouched";
    b.impulse.reset(buildImpulseAsset(layer, spec, rate, keytrack, b.status));
    return b;
}

TEST(GyreAssets, SourceTexts) {
    struct Case {
        const char* what;
        LayerSource spec;
        std::string name;
        std::string sub;
        std::string error;
        int kind;
    };
    LayerSource synth;
    // The name is looked up without regard to case, and the status shows it in capitals.
    synth.patch.name = "walnut bass";
    LayerSource unknown;
    unknown.patch.name = "Nope";
    LayerSource unnamed;
    unnamed.patch.name = "";
    LayerSource printed;
    printed.kind = 1;
    printed.from = 1;
    printed.patch.name = "Glass Pluck";
    printed.printNote = 48;
    printed.printSeconds = 0.25f;
    // A missing preset gives the same name and subtitle for a print as for a synth, but only the
    // synth case fills in the error text.
    LayerSource printMissing = printed;
    printMissing.patch.name = "Nope";
    LayerSource file;
    file.kind = 1;
    // 24000 frames read as 500 ms and 96000 as 2.00 s, so these samples run at 48000 Hz. The
    // file's extension supplies the format in the subtitle and is removed from the name.
    file.sample = fernhollow_test::make_sample("kick.wav", 24000);
    file.root = 60.0f;
    LayerSource aiff = file;
    aiff.sample = fernhollow_test::make_sample("loop.aiff", 96000);
    LayerSource oneFrame;
    oneFrame.kind = 1;
    // A sample of a single frame counts as no sample. The path then decides the text: with a path
    // the file is reported missing, without one the layer invites the user to drop a file.
    oneFrame.sample = fernhollow_test::make_sample("one.wav", 1);
    oneFrame.path = "C:\\kits\\one.wav";
    LayerSource noPath = oneFrame;
    noPath.path = "";
    LayerSource off;
    off.kind = 0;
    const Case cases[] = {
        {"synth, any case", synth, "WALNUT BASS", "CINDERA PRESET" + dot + "SYNTH", "", 2},
        {"synth not found", unknown, "NO SOURCE", "PRESET NOT FOUND", "Gorse preset Nope not found", 0},
        {"synth without a name", unnamed, "NO SOURCE", "PRESET NOT FOUND", "Gorse preset  not found", 0},
        {"print", printed, "GLASS PLUCK", "CINDERA PRINT" + dot + "C3" + dot + "250 ms", "", 1},
        {"print not found", printMissing, "NO SOURCE", "PRESET NOT FOUND", "", 0},
        {"kick.wav", file, "KICK", "WAV" + dot + "500 ms" + dot + "ROOT C4", "", 1},
        {"loop.aiff", aiff, "LOOP", "AIFF" + dot + "2.00 s" + dot + "ROOT C4", "", 1},
        {"one frame, a path", oneFrame, "ONE.WAV", "MISSING FILE", "Sample not found: C:\\kits\\one.wav", 0},
        {"one frame, no path", noPath, "DROP A SAMPLE", "WAV" + dot + "AIFF" + dot + "FLAC", "", 0},
        {"off", off, "NO SOURCE", "LAYER OFF", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = source_of(c.spec);
        EXPECT_EQ(b.status.srcName, c.name);
        EXPECT_EQ(b.status.srcSub, c.sub);
        EXPECT_EQ(b.status.srcError, c.error);
        EXPECT_EQ(b.source->kind, c.kind);
        // The asset carries the rate passed to the builder, even when there is no source to play.
        EXPECT_EQ(b.source->sampleRate, 48000.0);
        EXPECT_EQ(b.status.impName, "untouched");
        if (c.kind == 0) {
            EXPECT_TRUE(b.status.srcPeaks.empty());
        }
        if (c.kind == 1) {
            // 440 values are 220 columns with a minimum and a maximum each. The synth's trace
            // below has 200 values and is marked by srcTrace, so a reader must check that flag
            // before taking the list as pairs.
            EXPECT_EQ(b.status.srcPeaks.size(), 440u);
        }
        if (c.kind == 2) {
            EXPECT_TRUE(b.status.srcTrace);
            EXPECT_EQ(b.status.srcPeaks.size(), 200u);
        }
    }
}

TEST(GyreAssets, SourcesPlayWhatTheyDescribe) {
    LayerSource synth;
    synth.patch.name = "walnut bass";
    const Built s = source_of(synth);
    // The patch keeps the spelling of the preset that was found, not that of the request or the
    // capitals of the status.
    EXPECT_STREQ(s.source->patch.name, "Walnut Bass");

    // The layer's voice plays a voice count of 8 with all 16 voices; other counts as they are.
    for (const auto& [stored, played] : {std::pair{8, 16}, std::pair{4, 4}, std::pair{16, 16}, std::pair{1, 1}}) {
        qze_patch_t own = fernhollow_test::factory_patch(0);
        own.max_voices = static_cast<std::uint8_t>(stored);
        std::uint8_t image[2048];
        // The patch travels as preset bytes in Base64. Only the size the writer returned is
        // encoded, not the whole 2048-byte buffer.
        const size_t size = qze_preset_write(&own, image, sizeof image);
        LayerSource embedded;
        embedded.patch.name = "Own";
        embedded.patch.qzp = juce::Base64::toBase64(image, size);
        const Built b = source_of(embedded);
        ASSERT_EQ(b.source->kind, 2) << stored;
        EXPECT_EQ(b.source->patch.max_voices, played) << stored;
    }

    LayerSource printed;
    printed.kind = 1;
    printed.from = 1;
    printed.patch.name = "Glass Pluck";
    printed.printNote = 60;
    printed.printSeconds = 0.5f;
    const Built p = source_of(printed, 44100.0);
    // 0.5 s at 44100 Hz gives 22050 frames, so a print is made at the rate passed to the builder.
    EXPECT_EQ(p.source->view.frames, 22050);
    EXPECT_EQ(p.source->view.channels, 2);
    // The view points into the asset's own buffer, so it is valid only as long as the asset lives.
    EXPECT_EQ(p.source->view.left, p.source->print[0].data());
    EXPECT_EQ(p.source->view.root, 60.0f);
    float peak = 0.0f;
    for (const float v : p.source->print[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);

    LayerSource file;
    file.kind = 1;
    file.sample = fernhollow_test::make_sample("pad.wav", 1000, 22050.0, 2);
    file.root = 57.0f;
    const Built f = source_of(file);
    // For a file the view points straight into the loaded sample, and the asset's shared pointer
    // keeps that sample alive. Nothing is resampled: the view states the file's rate of 22050
    // while the asset's own rate is 48000.
    EXPECT_EQ(f.source->view.left, file.sample->channel0.data());
    EXPECT_EQ(f.source->view.right, file.sample->channel1.data());
    EXPECT_EQ(f.source->view.rate, 22050.0f);
    EXPECT_EQ(f.source->view.root, 57.0f);
    EXPECT_EQ(f.source->sample.get(), static_cast<const void*>(file.sample.get()));  // shared, not copied
}

TEST(GyreAssets, ImpulseTexts) {
    struct Case {
        const char* what;
        int layer;
        LayerImpulse spec;
        bool keytrack;
        std::string name;
        std::string sub;
        std::string error;
        bool audio;
    };
    // Layers count from 0 here and from 1 in the texts. An index of 7 is limited to 2, giving
    // LAYER 3. A layer can't feed itself, so an index equal to its own moves on to the next: 1 on
    // layer 1 becomes 2, and 2 on layer 2 wraps to 0, giving LAYER 1.
    const auto live = [](int index) {
        LayerImpulse i;
        i.kind = 3;
        i.live = index;
        return i;
    };
    LayerImpulse off;
    off.kind = 0;
    LayerImpulse printMissing;
    printMissing.kind = 2;
    printMissing.patch.name = "Nope";
    LayerImpulse printed;
    printed.kind = 2;
    printed.patch.name = "Iron Bell";
    printed.printNote = 48;
    printed.printSeconds = 0.5f;
    LayerImpulse generated;  // SPRING TANK, 2 s
    LayerImpulse badGen = generated;
    // An unknown generator still produces an impulse, with "?" as its name, and 0.01 s is raised
    // to the minimum of 50 ms.
    badGen.gen = 9;
    badGen.genSeconds = 0.01f;
    LayerImpulse file;
    // For an impulse, 0 in this field selects a file. With the default the impulse is generated.
    file.from = 0;
    file.sample = fernhollow_test::make_sample("room.wav", 60000);
    LayerImpulse missing;
    missing.from = 0;
    missing.path = "/x/hall.flac";
    LayerImpulse empty;
    empty.from = 0;
    const Case cases[] = {
        {"live 1 on layer 1", 1, live(1), false, "LAYER 3 OUT", "LIVE" + dot + "CROSS-SYNTHESIS", "", false},
        {"live 7 on layer 0", 0, live(7), false, "LAYER 3 OUT", "LIVE" + dot + "CROSS-SYNTHESIS", "", false},
        {"live 2 on layer 2", 2, live(2), false, "LAYER 1 OUT", "LIVE" + dot + "CROSS-SYNTHESIS", "", false},
        {"off", 0, off, false, "NO IMPULSE", "DRY", "", false},
        {"print not found", 0, printMissing, false, "NO IMPULSE", "PRESET NOT FOUND", "", false},
        {"print", 0, printed, false, "IRON BELL", "500 ms" + dot + "CINDERA PRINT" + dot + "C3", "", true},
        {"generated", 0, generated, false, "SPRING TANK", "2.00 s" + dot + "FACTORY", "", true},
        {"generator 9, 0.01 s", 0, badGen, false, "?", "50 ms" + dot + "FACTORY", "", true},
        {"sample, 1.25 s", 0, file, false, "ROOM", "1.25 s" + dot + "SAMPLE", "", true},
        {"sample, key tracked", 0, file, true, "ROOM", "1.25 s" + dot + "KEYTRACK", "", true},
        {"missing file", 0, missing, false, "HALL.FLAC", "MISSING FILE", "Impulse not found: /x/hall.flac", false},
        {"no file", 0, empty, false, "DROP AN IMPULSE", "WAV" + dot + "AIFF" + dot + "FLAC", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = impulse_of(c.layer, c.spec, c.keytrack);
        EXPECT_EQ(b.status.impName, c.name);
        EXPECT_EQ(b.status.impSub, c.sub);
        EXPECT_EQ(b.status.impError, c.error);
        EXPECT_EQ(b.status.srcName, "untouched");
        EXPECT_EQ(!b.impulse->channel[0].empty(), c.audio);
        // The empty lists show that impulses without audio clear the peaks planted by impulse_of.
        EXPECT_EQ(b.status.impPeaks.size(), c.audio ? 400u : 0u);
        EXPECT_EQ(b.impulse->keytrack, c.keytrack);
        // The bank exists exactly when key tracking was asked for.
        EXPECT_EQ(b.impulse->bank != nullptr, c.keytrack);
        if (c.audio) {
            EXPECT_NE(b.impulse->prepared, nullptr);
            float peak = 0.0f;
            // Both channels share one gain, so the 0.9 peak may lie in either and all channels
            // have to be scanned.
            for (int ch = 0; ch < b.impulse->view.channels; ++ch) {
                for (const float v : b.impulse->channel[ch]) peak = std::max(peak, std::fabs(v));
            }
            EXPECT_NEAR(peak, 0.9f, 1e-6f);
            EXPECT_EQ(b.impulse->view.rate, 48000.0f);
        }
    }
}

TEST(GyreAssets, GeneratedImpulseLengths) {
    struct Case {
        float seconds;
        double rate;
        int frames;
    };
    // The length is held between 0.05 and 6 seconds and the result is never under 64 frames: 0.01
    // s becomes 0.05 * 48000 = 2400, 10 s becomes 6 * 48000 = 288000, and 0.05 s at 1000 Hz would
    // be 50 frames but gives 64.
    const Case cases[] = {{0.01f, 48000.0, 2400}, {10.0f, 48000.0, 288000}, {0.05f, 1000.0, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        LayerImpulse spec;
        spec.genSeconds = c.seconds;
        spec.fadeOut = 0.0f;
        const Built b = impulse_of(0, spec, false, c.rate);
        EXPECT_EQ(b.impulse->view.frames, c.frames);
    }
}

TEST(GyreAssets, AShapingFailureKeepsThePreviousPeaks) {
    LayerImpulse spec;
    spec.from = 0;
    auto sample = std::make_shared<gyre::SampleData>();
    sample->name = "short.wav";
    sample->sampleRate = NAN;  // no rate to resample from
    sample->channel0.assign(100, 0.1f);
    spec.sample = sample;
    const Built b = impulse_of(0, spec);
    // The name is already in place when shaping fails, so the user sees which file it was. An
    // asset is still returned, with empty channels.
    EXPECT_EQ(b.status.impName, "SHORT");
    EXPECT_EQ(b.status.impSub, "COULD NOT SHAPE");
    EXPECT_EQ(b.status.impPeaks, std::vector<float>{9.0f});
    EXPECT_TRUE(b.impulse->channel[0].empty());
}

TEST(GyreAssets, Peaks) {
    const float three[3] = {0.5f, -1.0f, 0.25f};
    const auto peaks = computePeaks(three, nullptr, 3, 220);
    ASSERT_EQ(peaks.size(), 440u);
    for (int b = 0; b < 220; ++b) {
        // With fewer frames than columns, each column repeats the frame its start falls on: column
        // 73 gives 219 / 220 = 0 and column 74 gives 222 / 220 = 1.
        const float v = three[b * 3 / 220];
        // Each pair includes zero, so a column that lies wholly above or below the axis is still
        // drawn from the axis.
        EXPECT_EQ(peaks[static_cast<std::size_t>(2 * b)], std::min(0.0f, v));
        EXPECT_EQ(peaks[static_cast<std::size_t>(2 * b + 1)], std::max(0.0f, v));
    }
    const float positive[4] = {0.1f, 0.2f, 0.4f, 0.2f};
    const float right[4] = {0.1f, 0.2f, 0.4f, 0.2f};
    const auto p = computePeaks(positive, right, 4, 2);
    // The result is scaled so that the largest magnitude becomes 1: the maxima 0.2 and 0.4 of the
    // two columns turn into 0.5 and 1.
    EXPECT_EQ(p, (std::vector<float>{0.0f, 0.5f, 0.0f, 1.0f}));
    // A null signal or zero frames gives a flat line of the normal length, not an empty list.
    EXPECT_EQ(computePeaks(nullptr, nullptr, 3, 2), (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(computePeaks(three, nullptr, 0, 2), (std::vector<float>(4, 0.0f)));
}

TEST(GyreAssets, NoteNamesAndDurations) {
    // The note is rounded first and then checked against 0 to 127: 127.4 becomes 127, but 127.5
    // becomes 128 and -0.5 becomes -1, which have no name. The octave is note / 12 - 1, so 42
    // gives 2 with a remainder of 6, F#. NaN and 1e30 fit no integer and must be turned away
    // before any conversion.
    const std::pair<float, const char*> notes[] = {{60.0f, "C4"},    {48.0f, "C3"},  {0.0f, "C-1"}, {42.0f, "F#2"},
                                                   {127.4f, "G9"},   {127.5f, "?"},  {-0.4f, "C-1"}, {-0.5f, "?"},
                                                   {NAN, "?"},       {1e30f, "?"}};
    for (const auto& [note, name] : notes) EXPECT_EQ(noteName(note), name) << note;
    // The unit is chosen before rounding: 0.9996 is below one second, so it stays in milliseconds
    // and reads "1000 ms", not "1.00 s". Half a millisecond rounds up to 1, and negative values
    // stay in milliseconds.
    const std::pair<double, const char*> durations[] = {{0.25, "250 ms"}, {0.9996, "1000 ms"}, {1.0, "1.00 s"},
                                                        {1.5, "1.50 s"},  {-0.2, "-200 ms"},   {0.0005, "1 ms"}};
    for (const auto& [seconds, text] : durations) EXPECT_EQ(durationText(seconds), text) << seconds;
}

}  // namespace

}  // namespace gyre_assets_test
