// The GYRE page's four documents: the whole state, the changed host values, a layer's view and
// the meter. Built on the message thread; they change nothing but the caller's value cache.
// Lock order: the processor's lock, then the runtime's (inside copyLayerStatus).
#include <cmath>

#include "gyre_factory.hpp"
#include "gyre_params.hpp"
#include "gyre_presets.hpp"
#include "processor.hpp"

namespace fernhollow {

namespace {

// Passes the byte count along, so the text is taken by its length and not up to a terminating
// zero.
juce::String utf8(const std::string& text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }

// The default branch serves gyre_map_special and also any map value without a case of its own, so
// an unlisted map reaches the page as "special".
const char* mapWord(int map) {
    switch (map) {
        case gyre_map_lin: return "lin";
        case gyre_map_sq2: return "sq2";
        case gyre_map_log: return "log";
        default: return "special";
    }
}

}  // namespace

// Rounds to three decimals in the given order: 0.12345 becomes 123.45, then 123, then 0.123. The
// division is done in float, so the widened double is the nearest float to 0.123 and not exactly
// that number. An empty vector gives an empty array.
juce::var GorseboxProcessor::roundedNumberList(const std::vector<float>& values) {
    juce::Array<juce::var> list;
    list.ensureStorageAllocated(static_cast<int>(values.size()));
    for (const float v : values) list.add(static_cast<double>(std::round(v * 1000.0f) / 1000.0f));
    return list;
}

// Parameter i belongs to row i, so the rows and gyreParams must keep the same order; the loop
// stops at the shorter of the two. Only rows with the special map count, since another map may use
// the same target number. A target without such a row reads as off.
bool GorseboxProcessor::specialSwitchOn(int target) const {
    const auto& rows = gyreHostParams();
    for (std::size_t i = 0; i < rows.size() && i < gyreParams.size(); ++i) {
        if (rows[i].map == gyre_map_special && rows[i].target == target) return gyreParams[i]->get() > 0.5f;
    }
    return false;
}

// `sent` is the caller's memory of what it was last told, one entry per parameter. The result maps
// indices to values: with {0.5, 0.2} sent and {0.5, 0.7} now, it is {"1": 0.7}. When nothing
// changed it is a void value, not an empty object.
juce::var GorseboxProcessor::changedHostValues(std::vector<float>& sent) const {
    const std::size_t n = gyreParams.size();
    // A cache of the wrong size, such as an empty one on the first call, is refilled with -1, so
    // each parameter that does not itself read -1 is reported.
    if (sent.size() != n) sent.assign(n, -1.0f);
    juce::DynamicObject::Ptr result;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = gyreParams[i]->get();
        // A NaN on either side counts as a change, so a parameter that stays NaN is reported on
        // each call.
        if (!std::isnan(v) && !std::isnan(sent[i]) && v == sent[i]) continue;
        sent[i] = v;
        if (result == nullptr) result = new juce::DynamicObject();
        result->setProperty(juce::String(static_cast<int>(i)), static_cast<double>(v));
    }
    return result != nullptr ? juce::var(result.get()) : juce::var();
}

// Fills the view from a copy of the runtime's status, then lets the two live input switches
// overwrite the source or impulse keys. Those blocks must stay last, or the status values would
// replace theirs.
juce::var GorseboxProcessor::buildLayerView(int layer) {
    const LayerStatus view = gyreRuntime.copyLayerStatus(layer);
    auto* o = new juce::DynamicObject();
    // Takes ownership of the object at once; `o` stays usable because `result` holds the reference
    // until the return.
    const juce::var result(o);
    o->setProperty("layer", layer);
    o->setProperty("srcName", utf8(view.srcName));
    o->setProperty("srcSub", utf8(view.srcSub));
    o->setProperty("srcPeaks", roundedNumberList(view.srcPeaks));
    o->setProperty("srcTrace", view.srcTrace);
    o->setProperty("srcError", utf8(view.srcError));
    o->setProperty("impName", utf8(view.impName));
    o->setProperty("impSub", utf8(view.impSub));
    o->setProperty("impError", utf8(view.impError));
    std::vector<float> peaks;
    bool trace = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const LayerImpulse& impulse = gyreSettings.impulse[static_cast<std::size_t>(std::clamp(layer, 0, 2))];
        // A live impulse has no peaks of its own to show: it takes another layer's source, so that
        // layer's source peaks and trace flag are drawn. The other kinds use their own peaks and
        // leave impTrace false.
        if (impulse.kind == 3) {
            int other = impulse.live;
            // A layer cannot follow itself, so its own number is turned into the next layer's:
            // layer 2 with live 2 follows (2 + 1) % 3 = 0.
            if (other == layer) other = (layer + 1) % 3;
            const LayerStatus followed = gyreRuntime.copyLayerStatus(other);
            peaks = followed.srcPeaks;
            trace = followed.srcTrace;
        } else {
            peaks = view.impPeaks;
        }
    }
    o->setProperty("impPeaks", roundedNumberList(peaks));
    o->setProperty("impTrace", trace);
    // The two escaped bytes are the UTF-8 form of a middle dot, so they have to go through
    // fromUTF8 to become one character.
    const juce::String dot = juce::String::fromUTF8(" \xC2\xB7 ");
    // The switch targets come in runs of three, one per layer: for layer 1, 1017 puts the live
    // input in the source's place, 1020 in the impulse's, and 1023 chooses between NOTE GATE and
    // THRU.
    if (specialSwitchOn(1016 + layer)) {
        o->setProperty("srcName", "LIVE INPUT");
        o->setProperty("srcSub", "SIDECHAIN" + dot + (specialSwitchOn(1022 + layer) ? "NOTE GATE" : "THRU"));
        o->setProperty("srcPeaks", juce::Array<juce::var>());
        o->setProperty("srcTrace", false);
        o->setProperty("srcError", "");
    }
    if (specialSwitchOn(1019 + layer)) {
        float window = 0.25f;
        {
            // The lock covers only the copy of one float; the text is put together after it is
            // released.
            std::lock_guard<std::mutex> guard(lock);
            window = gyreSettings.inputWindow[static_cast<std::size_t>(std::clamp(layer, 0, 2))];
        }
        // The window is stored in seconds and shown in whole milliseconds: 0.25 gives "250 ms
        // WINDOW".
        const float ms = window * 1000.0f;
        o->setProperty("impName", "LIVE INPUT");
        o->setProperty("impSub", "SIDECHAIN" + dot + juce::String(static_cast<juce::int64>(std::lround(ms))) + " ms WINDOW");
        o->setProperty("impPeaks", juce::Array<juce::var>());
        o->setProperty("impTrace", false);
        o->setProperty("impError", "");
    }
    return result;
}

// Each runtime figure is loaded on its own and without the processor's lock, so a meter is no
// snapshot of one instant: two neighbouring figures may stem from different moments.
juce::var GorseboxProcessor::buildGyreMeter() const {
    auto* o = new juce::DynamicObject();
    const juce::var result(o);
    const auto list = [](std::initializer_list<double> values) {
        juce::Array<juce::var> array;
        for (const double v : values) array.add(v);
        return array;
    };
    // While no sample rate is set the latency reads 0 instead of dividing by zero. Otherwise 256
    // samples at 48000 Hz give about 5.33 ms.
    const double latencyMs = sampleRate > 0.0 ? static_cast<double>(gyreLatency()) * 1000.0 / sampleRate : 0.0;
    o->setProperty("cpu", static_cast<double>(gyreRuntime.cpuLoad.load()));
    o->setProperty("voices", static_cast<int>(gyreRuntime.activeVoices.load()));
    o->setProperty("rate", sampleRate);
    o->setProperty("latencyMs", latencyMs);
    o->setProperty("puck", list({gyreRuntime.puckX.load(), gyreRuntime.puckY.load()}));
    o->setProperty("w", list({gyreRuntime.nodeWeights[0].load(), gyreRuntime.nodeWeights[1].load(),
                              gyreRuntime.nodeWeights[2].load(), gyreRuntime.nodeWeights[3].load()}));
    o->setProperty("vu", list({gyreRuntime.outRms[0].load(), gyreRuntime.outRms[1].load()}));
    o->setProperty("pk", list({gyreRuntime.outPeak[0].load(), gyreRuntime.outPeak[1].load()}));
    o->setProperty("midi", static_cast<int>(gyreRuntime.midiCount.load()));
    o->setProperty("mode", mode.load() == 1 ? "gyre" : "gorse");
    o->setProperty("in", list({gyreRuntime.inRms[0].load(), gyreRuntime.inRms[1].load(), gyreRuntime.inPeak.load()}));
    // The bus count is tested first, so that bus 0 is asked for its channels only if it exists.
    o->setProperty("inCh", getBusCount(true) > 0 ? getChannelCountOfBus(true, 0) : 0);
    o->setProperty("inLatencyMs", latencyMs);
    return result;
}

// The lock is taken in short scopes and never across the whole build: buildLayerView locks the
// same std::mutex, which is not recursive, so calling it with the lock held would hang.
juce::var GorseboxProcessor::buildGyreState() {
    GyreSettings copy;
    {
        std::lock_guard<std::mutex> guard(lock);
        copy = gyreSettings;
    }
    // The host's values go into the private copy, so the stored settings stay as they are and no
    // lock is needed here.
    foldGyreHostValues(copy);
    auto* o = new juce::DynamicObject();
    const juce::var result(o);
    o->setProperty("settings", writeGyreSettings(copy));

    const auto& rows = gyreHostParams();
    juce::Array<juce::var> host;
    juce::Array<juce::var> hostValues;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* row = new juce::DynamicObject();
        row->setProperty("id", rows[i].id);
        row->setProperty("name", rows[i].name);
        row->setProperty("target", rows[i].target);
        row->setProperty("map", mapWord(rows[i].map));
        host.add(juce::var(row));
    }
    // In gyreParams order, so position i here is the parameter that changedHostValues later
    // reports under the key "i".
    for (const auto* parameter : gyreParams) hostValues.add(static_cast<double>(parameter->get()));
    o->setProperty("host", host);
    o->setProperty("hostValues", hostValues);

    juce::Array<juce::var> core;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(gyre_core_count); ++i) {
        // The description is read without a test, so the engine must know each index below
        // gyre_core_count.
        const qze_gyre_param_t* info = qze_gyre_param_info(i);
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", juce::String(info->name));
        entry->setProperty("min", static_cast<double>(info->min));
        entry->setProperty("max", static_cast<double>(info->max));
        entry->setProperty("def", static_cast<double>(info->def));
        // Bit 0 of the flags marks a whole-number parameter and bit 1 a logarithmic one; flags of
        // 3 set both.
        entry->setProperty("int", (info->flags & 1u) != 0);
        entry->setProperty("log", (info->flags & 2u) != 0);
        core.add(juce::var(entry));
    }
    o->setProperty("core", core);
    o->setProperty("gorse", synthPatchList());

    juce::Array<juce::var> factory;
    // Each factory preset is built in full just to read its name, and its place in the list is its
    // number k.
    for (int k = 0; k < gyre_factory_count; ++k) factory.add(buildGyreFactoryPreset(k).presetName);
    o->setProperty("factory", factory);
    o->setProperty("user", listGyrePresets());

    juce::Array<juce::var> gens;
    for (std::uint32_t k = 0; k < 8; ++k) gens.add(juce::String(qze_impulse_gen_name(k)));
    o->setProperty("gens", gens);

    juce::Array<juce::var> views;
    for (int layer = 0; layer < 3; ++layer) views.add(buildLayerView(layer));
    o->setProperty("views", views);

    juce::Array<juce::var> problemList;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& text : problems) problemList.add(text);
    }
    o->setProperty("problems", problemList);
    o->setProperty("meter", buildGyreMeter());
    return result;
}

}  // namespace fernhollow
