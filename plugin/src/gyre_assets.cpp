// The GYRE layer asset builders and their display texts.
#include "gyre_assets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "layer_samples.hpp"

namespace fernhollow {

namespace {

const std::string dot = " \xC2\xB7 ";

std::string upper(const juce::String& text) { return text.toUpperCase().toStdString(); }

// The text before the last "." (the whole text without one).
juce::String withoutExtension(const juce::String& name) {
    const int cut = name.lastIndexOfChar('.');
    return cut < 0 ? name : name.substring(0, cut);
}

// The frame count a print writes: the product taken in single precision, at least 1.
int printFrames(float seconds, double rate) {
    const float product = seconds * static_cast<float>(rate);
    // Written so that NaN also gives 1. The upper bound is the largest float below 2^31, which
    // keeps the cast in range. Single precision matters: 0.35f * 44100 rounds to 15435, whereas in
    // double precision it would truncate to 15434.
    if (!(product >= 1.0f)) return 1;
    return product >= 2147483520.0f ? 2147483520 : static_cast<int>(product);
}

}  // namespace

// Two passes: the first finds the peak of the whole buffer, the second the extremes of each bin
// divided by that peak. Indices are 64-bit because b * frames can exceed an int. With no frames or
// a null left channel the result is 2 * bins zeros.
std::vector<float> computePeaks(const float* left, const float* right, int frames, int bins) {
    std::vector<float> peaks(static_cast<std::size_t>(std::max(0, bins)) * 2, 0.0f);
    if (frames <= 0 || left == nullptr || bins <= 0) return peaks;
    const auto mono = [&](std::int64_t i) { return right != nullptr ? (left[i] + right[i]) / 2.0f : left[i]; };
    // The tiny floor keeps the divisions below defined for a silent buffer.
    float peak = 1e-9f;
    for (std::int64_t i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(mono(i)));
    for (std::int64_t b = 0; b < bins; ++b) {
        // With 10 frames and 4 bins, bin 1 covers frames 2 to 4. With fewer frames than bins, the
        // max still gives each bin one frame, so neighbouring bins repeat it.
        const std::int64_t first = b * frames / bins;
        const std::int64_t last = std::max(first + 1, (b + 1) * frames / bins);
        // Starting from 0 keeps lo at or below zero and hi at or above it, even where the signal
        // stays on one side.
        float lo = 0.0f;
        float hi = 0.0f;
        for (std::int64_t i = first; i < last && i < frames; ++i) {
            lo = std::min(lo, mono(i));
            hi = std::max(hi, mono(i));
        }
        peaks[static_cast<std::size_t>(2 * b)] = lo / peak;
        peaks[static_cast<std::size_t>(2 * b + 1)] = hi / peak;
    }
    return peaks;
}

std::string durationText(double seconds) {
    if (seconds < 1.0) return std::to_string(std::lround(seconds * 1000.0)) + " ms";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

std::string noteName(float note) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Phrased so that NaN fails the test before lround sees it. Note 60 then gives name index 0
    // and octave 60 / 12 - 1 = 4, so "C4".
    if (!(note > -0.5f && note < 127.5f)) return "?";
    const long n = std::lround(note);
    if (n < 0 || n > 127) return "?";
    return std::string(names[n % 12]) + std::to_string(n / 12 - 1);
}

// Returns a new asset that the caller owns, also on failure; its kind then keeps the default and
// the status texts say why. The branches go from live patch to print to sample file, and whatever
// none of them could use ends in the texts at the bottom. The unique_ptr frees the asset if a step
// throws.
SourceAsset* buildSourceAsset(const LayerSource& spec, double rate, LayerStatus& status) {
    auto asset = std::make_unique<SourceAsset>();
    asset->sampleRate = rate;
    status.srcError.clear();
    status.srcTrace = false;
    // Only the live patch case reports an error text; a failed print shows the same name and sub
    // text without one.
    const auto notFound = [&](bool withError) {
        status.srcPeaks.clear();
        status.srcName = "NO SOURCE";
        status.srcSub = "PRESET NOT FOUND";
        if (withError) status.srcError = "Gorse preset " + spec.patch.name.toStdString() + " not found";
    };

    if (spec.kind == 2) {
        qze_patch_t patch;
        if (!resolvePatch(spec.patch, patch)) {
            notFound(true);
            return asset.release();
        }
        // A voice count of 8 (the page's highest setting) plays with all 16 voices.
        if (patch.max_voices == 8) patch.max_voices = 16;
        asset->kind = 2;
        asset->patch = patch;
        // A short print for display only: 0.35 s at 44100 Hz is 15435 frames. The trace reads 842
        // of them from frame 9702, 0.22 s in, before the 0.3 s hold ends.
        const int frames = printFrames(0.35f, 44100.0);
        std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
        qze_print_patch(&patch, 48, 100, 0.3f, 0.35f, 44100.0f, left.data(), right.data());
        const auto mono = [&](int k) { return k < frames ? (left[static_cast<std::size_t>(k)] + right[static_cast<std::size_t>(k)]) / 2.0f : 0.0f; };
        float peak = 1e-6f;
        for (int k = 9702; k < 9702 + 842; ++k) peak = std::max(peak, std::fabs(mono(k)));
        status.srcPeaks.assign(200, 0.0f);
        // One sample per point, about 4.2 frames apart; the last point, j = 199, reads frame 9702
        // + 837. srcTrace marks these as single values rather than the pairs computePeaks returns.
        for (int j = 0; j < 200; ++j) status.srcPeaks[static_cast<std::size_t>(j)] = mono(9702 + j * 842 / 200) / peak;
        status.srcTrace = true;
        status.srcName = upper(spec.patch.name);
        status.srcSub = "CINDERA PRESET" + dot + "SYNTH";
        return asset.release();
    }

    if (spec.kind == 1 && spec.from == 1) {
        qze_patch_t patch;
        if (!resolvePatch(spec.patch, patch)) {
            notFound(false);
            return asset.release();
        }
        const int frames = printFrames(spec.printSeconds, rate);
        asset->print[0].assign(static_cast<std::size_t>(frames), 0.0f);
        asset->print[1].assign(static_cast<std::size_t>(frames), 0.0f);
        qze_print_patch(&patch, spec.printNote, 110, spec.printHold, spec.printSeconds, static_cast<float>(rate),
                        asset->print[0].data(), asset->print[1].data());
        asset->kind = 1;
        // The view points into the asset's own print vectors, so they must not be resized after
        // this.
        asset->view = {asset->print[0].data(), asset->print[1].data(), 2, frames, static_cast<float>(rate),
                       static_cast<float>(spec.printNote)};
        status.srcPeaks = computePeaks(asset->print[0].data(), asset->print[1].data(), frames, 220);
        status.srcName = upper(spec.patch.name);
        status.srcSub = "CINDERA PRINT" + dot + noteName(static_cast<float>(spec.printNote)) + dot + durationText(spec.printSeconds);
        return asset.release();
    }

    // The view's frame count is an int, so the size has to fit one, and at least 2 frames are
    // required. A sample that fails here falls through to the texts below.
    if (spec.kind == 1 && spec.sample != nullptr && spec.sample->channel0.size() >= 2 &&
        spec.sample->channel0.size() <= static_cast<std::size_t>(INT32_MAX)) {
        const gyre::SampleData& d = *spec.sample;
        // A second channel of another length is ignored and the sample is taken as mono, since the
        // view has one frame count for both.
        const bool stereo = d.numChannels > 1 && d.channel1.size() == d.channel0.size();
        const int frames = static_cast<int>(d.channel0.size());
        asset->kind = 1;
        // Holding the sample keeps the audio alive that the view points into.
        asset->sample = spec.sample;
        asset->view = {d.channel0.data(), stereo ? d.channel1.data() : nullptr, stereo ? 2 : 1, frames,
                       static_cast<float>(d.sampleRate), spec.root};
        status.srcPeaks = computePeaks(d.channel0.data(), stereo ? d.channel1.data() : nullptr, frames, 220);
        status.srcName = upper(withoutExtension(d.name));
        const juce::String path = d.path.toUpperCase();
        // "loops/kick.flac" gives "FLAC"; without a dot the first four characters of the path are
        // used.
        const int cut = path.lastIndexOfChar('.');
        const juce::String ext = (cut < 0 ? path : path.substring(cut + 1)).substring(0, 4);
        const double seconds = d.sampleRate > 0.0 ? static_cast<double>(frames) / d.sampleRate : 0.0;
        status.srcSub = ext.toStdString() + dot + durationText(seconds) + dot + "ROOT " + noteName(spec.root);
        return asset.release();
    }

    status.srcPeaks.clear();
    if (spec.kind == 1) {
        // A path without usable audio is reported as a missing file; without a path the layer is
        // just waiting for one.
        if (spec.path.isNotEmpty()) {
            status.srcName = upper(fileNameOfPath(spec.path));
            status.srcSub = "MISSING FILE";
            status.srcError = "Sample not found: " + spec.path.toStdString();
        } else {
            status.srcName = "DROP A SAMPLE";
            status.srcSub = "WAV" + dot + "AIFF" + dot + "FLAC";
        }
    } else {
        status.srcName = "NO SOURCE";
        status.srcSub = "LAYER OFF";
    }
    return asset.release();
}

// Works in stages: pick or render an input view, shape it, scale it, then load it for playback.
// Live and dry layers return before these stages, and an input that cannot be found returns early
// too. The caller owns the result, which is also returned when nothing could be built.
ImpulseAsset* buildImpulseAsset(int layer, const LayerImpulse& spec, double rate, bool keytrack, LayerStatus& status) {
    auto asset = std::make_unique<ImpulseAsset>();
    asset->sampleRate = rate;
    status.impError.clear();

    if (spec.kind == 3) {
        // A layer that names itself gets the next one: layer 2 with live 2 gives (2 + 1) % 3 = 0,
        // shown as LAYER 1.
        asset->liveLayer = spec.live == layer ? (layer + 1) % 3 : std::clamp(spec.live, 0, 2);
        status.impName = "LAYER " + std::to_string(asset->liveLayer + 1) + " OUT";
        status.impSub = "LIVE" + dot + "CROSS-SYNTHESIS";
        status.impPeaks.clear();
        return asset.release();
    }
    if (spec.kind == 0) {
        status.impName = "NO IMPULSE";
        status.impSub = "DRY";
        status.impPeaks.clear();
        return asset.release();
    }

    // The input view with its title, source word and base root; `held` keeps its audio.
    std::vector<float> held[2];
    qze_sample_t input{};
    std::string title;
    std::string word;
    float baseRoot = 60.0f;
    if (spec.kind == 2) {
        qze_patch_t patch;
        if (!resolvePatch(spec.patch, patch)) {
            status.impName = "NO IMPULSE";
            status.impSub = "PRESET NOT FOUND";
            status.impPeaks.clear();
            return asset.release();
        }
        const int frames = printFrames(spec.printSeconds, rate);
        held[0].assign(static_cast<std::size_t>(frames), 0.0f);
        held[1].assign(static_cast<std::size_t>(frames), 0.0f);
        qze_print_patch(&patch, spec.printNote, 110, spec.printHold, spec.printSeconds, static_cast<float>(rate),
                        held[0].data(), held[1].data());
        input = {held[0].data(), held[1].data(), 2, frames, static_cast<float>(rate), static_cast<float>(spec.printNote)};
        title = upper(spec.patch.name);
        word = "CINDERA PRINT" + dot + noteName(static_cast<float>(spec.printNote));
        baseRoot = static_cast<float>(spec.printNote);
    } else if (spec.from == 2) {
        // clamp lets NaN through, so it is handled first. The 64-frame minimum only takes effect
        // at rates below 1280 Hz, since 0.05 s is the shortest length.
        const float seconds = std::isnan(spec.genSeconds) ? 0.05f : std::clamp(spec.genSeconds, 0.05f, 6.0f);
        const int frames = std::max(64, static_cast<int>(static_cast<double>(seconds) * rate));
        held[0].assign(static_cast<std::size_t>(frames), 0.0f);
        qze_generate_impulse(static_cast<std::uint32_t>(std::clamp(spec.gen, 0, 7)), held[0].data(), frames,
                             static_cast<float>(rate), static_cast<std::uint32_t>(spec.seed));
        input = {held[0].data(), nullptr, 1, frames, static_cast<float>(rate), 60.0f};
        title = qze_impulse_gen_name(static_cast<std::uint32_t>(spec.gen));
        word = "FACTORY";
    } else {
        if (spec.sample == nullptr || spec.sample->channel0.size() < 2 ||
            spec.sample->channel0.size() > static_cast<std::size_t>(INT32_MAX)) {
            status.impPeaks.clear();
            if (spec.path.isNotEmpty()) {
                status.impName = upper(fileNameOfPath(spec.path));
                status.impSub = "MISSING FILE";
                status.impError = "Impulse not found: " + spec.path.toStdString();
            } else {
                status.impName = "DROP AN IMPULSE";
                status.impSub = "WAV" + dot + "AIFF" + dot + "FLAC";
            }
            return asset.release();
        }
        const gyre::SampleData& d = *spec.sample;
        const bool stereo = d.numChannels > 1 && d.channel1.size() == d.channel0.size();
        input = {d.channel0.data(), stereo ? d.channel1.data() : nullptr, stereo ? 2 : 1,
                 static_cast<int>(d.channel0.size()), static_cast<float>(d.sampleRate), spec.root};
        title = upper(withoutExtension(d.name));
        word = "SAMPLE";
        baseRoot = spec.root;
    }

    qze_shape_t shape;
    qze_shape_defaults(&shape);
    shape.start = spec.start;
    shape.length = spec.length;
    shape.reverse = spec.reverse ? 1 : 0;
    shape.pitch = spec.pitch;
    shape.fadeIn = spec.fadeIn;
    shape.fadeOut = spec.fadeOut;
    shape.tilt = spec.tilt;
    shape.damp = spec.damp;
    shape.age = spec.age;
    // Left off because the level is set below, from the shaped result.
    shape.normalize = 0;
    float* shaped[2] = {nullptr, nullptr};
    const int t = qze_shape_impulse(&input, static_cast<float>(rate), &shape, shaped);
    if (t <= 0) {
        std::free(shaped[0]);
        std::free(shaped[1]);
        status.impName = title;
        status.impSub = "COULD NOT SHAPE";
        return asset.release();
    }
    // A null second channel means a mono result. The buffers are copied into the asset and
    // released with std::free, so the asset no longer depends on the input's audio.
    const int n = shaped[1] != nullptr ? 2 : 1;
    for (int c = 0; c < n; ++c) {
        asset->channel[c].assign(shaped[c], shaped[c] + t);
        std::free(shaped[c]);
    }

    float peak = 1e-9f;
    double energy = 0.0;
    for (int c = 0; c < n; ++c) {
        for (const float v : asset->channel[c]) {
            peak = std::max(peak, std::fabs(v));
            energy += static_cast<double>(v) * static_cast<double>(v);
        }
    }
    // Brings the highest peak of both channels to 0.9 with one common factor, which keeps the
    // stereo balance.
    const float scale = 0.9f / peak;
    for (int c = 0; c < n; ++c) {
        for (float& v : asset->channel[c]) v *= scale;
    }
    // The energy was summed before scaling, so scale enters squared. For a single mono sample of
    // 0.5, energy is 0.25, scale 1.8 and norm 0.9, and the gain divides that 0.9 out again. The
    // gain thus follows energy rather than peak, and 1e-20 keeps a silent result from dividing by
    // zero.
    const double norm = std::sqrt(std::max(1e-20, (energy / n) * static_cast<double>(scale) * static_cast<double>(scale)));
    const auto gain = static_cast<float>(static_cast<double>(spec.gain) / norm);

    const float* right = n == 2 ? asset->channel[1].data() : nullptr;
    // Shaping with a pitch moves the sounding note, so the root moves with it: a base of 60 and a
    // pitch of 12 give 72.
    asset->view = {asset->channel[0].data(), right, n, t, static_cast<float>(rate), baseRoot + spec.pitch};
    const float* const channels[2] = {asset->channel[0].data(), right};
    asset->prepared = qze_impulse_load(channels, n, t, gain);
    // The bank comes in addition to the single prepared impulse and is built from the scaled view
    // with the same gain.
    if (keytrack) {
        asset->bank = qze_impulse_prepare(&asset->view, static_cast<float>(rate), 36, 96, 1.0f, gain);
        asset->keytrack = true;
    }
    status.impPeaks = computePeaks(asset->channel[0].data(), right, t, 200);
    status.impName = title;
    // The length is that of the shaped audio, not of the input; KEYTRACK takes the place of the
    // source word.
    status.impSub = durationText(static_cast<double>(t) / rate) + (keytrack ? dot + "KEYTRACK" : dot + word);
    return asset.release();
}

AssetBuilders gyreAssetBuilders() {
    AssetBuilders builders;
    builders.source = [](const SourceSpec* spec, double rate, LayerStatus& status) {
        // dynamic_cast also gives null for a description of another type, so that one is built as
        // a default layer too.
        const auto* own = dynamic_cast<const LayerSourceSpec*>(spec);
        return buildSourceAsset(own != nullptr ? own->value : LayerSource{}, rate, status);
    };
    builders.impulse = [](int layer, const ImpulseSpec* spec, double rate, bool keytrack, LayerStatus& status) {
        const auto* own = dynamic_cast<const LayerImpulseSpec*>(spec);
        return buildImpulseAsset(layer, own != nullptr ? own->value : LayerImpulse{}, rate, keytrack, status);
    };
    return builders;
}

}  // namespace fernhollow
