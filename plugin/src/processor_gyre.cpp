// The processor's GYRE runtime configuration: making a settings record current, carrying it to
// the host parameters and the runtime, and the reverse (host values into a record).
#include <algorithm>
#include <cmath>

#include "gyre_assets.hpp"
#include "gyre_params.hpp"
#include "json_writer.hpp"
#include "layer_samples.hpp"
#include "processor.hpp"

namespace fernhollow {

// Compares by content, so an identical sample held in another object counts as unchanged. The same
// pointer, or two nulls, match at once without a look at the data; separate buffers holding a NaN
// never match and so count as changed.
bool GorseboxProcessor::sameSampleData(const SamplePtr& a, const SamplePtr& b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    const auto equal = [](const std::vector<float>& x, const std::vector<float>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!(x[i] == y[i])) return false;  // NaN never equals
        }
        return true;
    };
    if (a->channel0.size() != b->channel0.size() || a->numChannels != b->numChannels || !(a->sampleRate == b->sampleRate)) {
        return false;
    }
    if (!equal(a->channel0, b->channel0)) return false;
    // channel1 is looked at only when there are two or more channels.
    return a->numChannels < 2 || equal(a->channel1, b->channel1);
}

void GorseboxProcessor::setGyreHostValue(int row, float value) {
    if (row < 0 || row >= static_cast<int>(gyreParams.size())) return;
    // NaN is caught first because std::clamp would let it through.
    const float a = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    juce::AudioParameterFloat* parameter = gyreParams[static_cast<std::size_t>(row)];
    if (std::fabs(parameter->get() - a) < 1e-7f) return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(a);
    parameter->endChangeGesture();
    // The GYRE parameters follow the CINDERA ones in getParameters(), so with 22 of those, row 3
    // is index 25.
    reportAgain(cindera_param_count + row);
}

// Takes no lock and changes only the record passed in; getStateInformation passes a copy it made
// under `lock`.
void GorseboxProcessor::foldGyreHostValues(GyreSettings& settings) const {
    const auto& rows = gyreHostParams();
    for (std::size_t i = 0; i < rows.size() && i < gyreParams.size(); ++i) setFromHost(rows[i], gyreParams[i]->get(), settings);
}

// The caller must not hold `lock`: it is taken here and again in publishGyreSettings, and
// std::mutex is not recursive. The replaced record is kept to find out which layers changed.
void GorseboxProcessor::applyGyreSettings(const GyreSettings& settings) {
    GyreSettings previous;
    {
        std::lock_guard<std::mutex> guard(lock);
        previous = gyreSettings;
        gyreSettings = settings;
    }
    const auto& rows = gyreHostParams();
    for (std::size_t i = 0; i < rows.size(); ++i) setGyreHostValue(static_cast<int>(i), hostValueFromState(rows[i], settings));
    publishGyreSettings();
    for (std::size_t k = 0; k < 3; ++k) {
        // A source goes to the runtime only if its JSON form or its sample data differs from the
        // previous record's; the impulse below follows the same rule. The first apply sends both
        // for all three layers, as there is no earlier record to compare with.
        const bool sourceChanged = firstApply ||
                                   toJson(writeLayerSource(previous.source[k])) != toJson(writeLayerSource(settings.source[k])) ||
                                   !sameSampleData(previous.source[k].sample, settings.source[k].sample);
        if (sourceChanged) gyreRuntime.setSourceSpec(static_cast<int>(k), std::make_shared<LayerSourceSpec>(settings.source[k]));
        const bool impulseChanged =
            firstApply || toJson(writeLayerImpulse(previous.impulse[k])) != toJson(writeLayerImpulse(settings.impulse[k])) ||
            !sameSampleData(previous.impulse[k].sample, settings.impulse[k].sample);
        if (impulseChanged) gyreRuntime.setImpulseSpec(static_cast<int>(k), std::make_shared<LayerImpulseSpec>(settings.impulse[k]));
    }
    firstApply = false;
    // Raised last, when the record, the host parameters and the runtime inputs are already in
    // place.
    stateStamp.fetch_add(1);
}

// Works from a copy, so `lock` is not held while the runtime is fed.
void GorseboxProcessor::publishGyreSettings() {
    GyreSettings s;
    {
        std::lock_guard<std::mutex> guard(lock);
        s = gyreSettings;
    }
    for (int i = 0; i < gyre_core_count; ++i) gyreRuntime.setCoreParam(i, s.core[static_cast<std::size_t>(i)]);
    // A nonzero path wins over shape, and the result is held to 1..3: path 0 with shape 2 gives 2,
    // path 5 gives 3, both 0 give 1.
    gyreRuntime.pathKind.exchange(std::clamp(s.path != 0 ? s.path : s.shape, 1, 3));
    gyreRuntime.tempoSync.exchange(s.sync);
    for (std::size_t k = 0; k < 3; ++k) gyreRuntime.inputWindow[k].exchange(s.inputWindow[k]);

    DrawnPath path;
    path.count = std::clamp(s.drawnCount, 0, gyre_drawn_points);
    for (int i = 0; i < gyre_drawn_points; ++i) {
        path.x[i] = s.drawnX[static_cast<std::size_t>(i)];
        path.y[i] = s.drawnY[static_cast<std::size_t>(i)];
    }
    gyreRuntime.publishPath(path);

    GyreFxSettings fx;
    for (std::size_t k = 0; k < 6; ++k) fx.on[k] = s.fxOn[k];
    fx.ensembleMode = s.ensembleMode;
    fx.reverbType = s.reverbMode;
    fx.echoSync = s.bbdSync;
    fx.oilSync = s.oilSync;
    gyreRuntime.publishFx(fx);

    RouteSlots mods{};
    for (std::size_t k = 0; k < mods.size(); ++k) mods[k] = {s.mods[k].source, s.mods[k].destination, s.mods[k].amount};
    gyreRuntime.publishMods(mods);

    publishedSync.exchange(s.sync);
}

}  // namespace fernhollow
