// The processor's audio path (audio thread): no lock, no allocation, no I/O, except in an
// offline render (the host's non-real-time processing), which waits for the GYRE worker where it
// must (processor.cpp, gyre_runtime.cpp).
#include "processor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fernhollow {

bool GorseboxProcessor::overlayHostParams(void* context, qze_patch_t* patch, bool /*fresh*/) {
    const auto* self = static_cast<const GorseboxProcessor*>(context);
    bool changed = false;
    for (int i = 0; i < cindera_param_count; ++i) {
        const auto& row = cinderaHostParams[static_cast<std::size_t>(i)];
        const std::int16_t q = patchValueFromHost(row, self->cinderaParams[static_cast<std::size_t>(i)]->get());
        std::int16_t& field = row.fieldOf(*patch);
        if (field != q) {
            field = q;
            changed = true;
        }
    }
    return changed;
}

void GorseboxProcessor::renderMode(int which, float* left, float* right, int numSamples) {
    if (which == 0) {
        engineHost.process(left, right, numSamples, blockEvents.data(), static_cast<int>(blockEvents.size()));
    } else {
        gyreRuntime.renderBlock(left, right, sidechainLeft, sidechainRight, numSamples, blockEvents.data(),
                                static_cast<int>(blockEvents.size()));
    }
}

void GorseboxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    const juce::ScopedNoDenormals noDenormals;  // flush-to-zero and denormals-are-zero, restored at the end
    const int n = buffer.getNumSamples();

    // The parameters moved from a host thread or by a restore are reported again with their
    // values now (see reportAgain), as the framework reports the host's automation on this thread.
    if (reportsPending.exchange(false)) {
        const auto& parameters = getParameters();
        for (int i = 0; i < parameters.size() && i < host_parameter_room; ++i) {
            if (reportAgainFlags[static_cast<std::size_t>(i)].exchange(false)) {
                parameters[i]->sendValueChangedMessageToListeners(parameters[i]->getValue());
            }
        }
    }

    bool rolling = false;
    if (auto* playHead = getPlayHead()) {
        if (const auto position = playHead->getPosition()) {
            rolling = position->getIsPlaying();
            if (const auto bpm = position->getBpm()) {
                if (*bpm > 1.0 && *bpm < 1000.0) engineHost.tempoQ8 = static_cast<std::int32_t>(std::round(*bpm * 256.0));
                const auto ppq = position->getPpqPosition();
                if (*bpm > 1.0 && *bpm < 1000.0) gyreRuntime.tempo = *bpm;
                gyreRuntime.hostPlaying = position->getIsPlaying() && ppq.hasValue();
                gyreRuntime.hostBeat = ppq.hasValue() ? *ppq : 0.0;
            }
        }
    }

    blockEvents.clear();
    for (const auto message : midi) {
        if (blockEvents.size() >= static_cast<std::size_t>(block_events_capacity)) break;
        if (message.numBytes < 1 || message.numBytes > 3) continue;
        BlockMidiEvent event;
        event.offset = message.samplePosition;
        std::memcpy(event.data, message.data, static_cast<std::size_t>(message.numBytes));
        event.length = static_cast<std::uint8_t>(message.numBytes);
        blockEvents.push_back(event);
    }

    // The side-chain shares the buffer's channels with the outputs: copied before rendering.
    const int t = mode.load();
    sidechainLeft = nullptr;
    sidechainRight = nullptr;
    if (getBusCount(true) > 0 && (t == 1 || renderedMode == 1) && n <= static_cast<int>(sidechainCopy[0].size())) {
        const int c = getChannelCountOfBus(true, 0);
        if (c >= 1 && buffer.getNumChannels() >= 1) {
            std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, sidechainCopy[0].begin());
            sidechainLeft = sidechainCopy[0].data();
        }
        if (c >= 2 && buffer.getNumChannels() >= 2) {
            std::copy(buffer.getReadPointer(1), buffer.getReadPointer(1) + n, sidechainCopy[1].begin());
            sidechainRight = sidechainCopy[1].data();
        }
    }

    const int o = getBusCount(false) > 0 ? getChannelCountOfBus(false, 0) : 0;
    float* outLeft = o >= 1 && buffer.getNumChannels() >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* outRight = o >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    const std::size_t hostCount = std::min(gyreParams.size(), static_cast<std::size_t>(GyreRuntime::host_capacity));
    for (std::size_t k = 0; k < hostCount; ++k) gyreRuntime.hostValues[k] = gyreParams[k]->get();

    // Offline (the host's non-real-time processing), where waiting is allowed: a render starts
    // afresh at its first block and again when the host's transport starts rolling in it (a host
    // may run a varying number of blocks with its transport standing first, in which the clock
    // sources run on), and every GYRE block plays the assets its settings ask for.
    const bool offline = isNonRealtime();
    if (offline && (!renderingOffline || (rolling && !offlineRolling))) {
        startOfflineRender();
    } else if (offline && (t == 1 || renderedMode == 1)) {
        gyreRuntime.finishBuilds(offlineWaitLimit);
    }
    renderingOffline = offline;
    offlineRolling = offline && rolling;

    const auto resetEngine = [this](int which) {
        if (which == 0) {
            engineHost.reset();
        } else {
            gyreRuntime.reset();
        }
    };
    if (t == renderedMode) {
        if (fadePosition > 0) {
            // A switch back before the crossfade ended: the mode it was fading to stops.
            resetEngine(1 - renderedMode);
            fadePosition = 0;
        }
        renderMode(renderedMode, outLeft, outRight, n);
    } else if (n > static_cast<int>(fadeScratch[0].size())) {
        renderMode(t, outLeft, outRight, n);
        resetEngine(renderedMode);
        fadePosition = 0;
        renderedMode = t;
    } else {
        float* inLeft = fadeScratch[0].data();
        float* inRight = outRight != nullptr ? fadeScratch[1].data() : nullptr;
        renderMode(renderedMode, outLeft, outRight, n);
        renderMode(t, inLeft, inRight, n);
        for (int i = 0; i < n; ++i) {
            const float x = std::clamp(static_cast<float>(fadePosition + i) / static_cast<float>(fadeLength), 0.0f, 1.0f);
            const float a = x * 1.5707963f;
            const float c = std::cos(a);
            const float s = std::sin(a);
            if (outLeft != nullptr) outLeft[i] = s * inLeft[i] + c * outLeft[i];
            if (outRight != nullptr) outRight[i] = c * outRight[i] + s * inRight[i];
        }
        fadePosition += n;
        if (fadePosition >= fadeLength) {
            resetEngine(renderedMode);
            fadePosition = 0;
            renderedMode = t;
        }
    }

    for (int channel = std::max(1, o); channel < buffer.getNumChannels(); ++channel) buffer.clear(channel, 0, n);
}

}  // namespace fernhollow
