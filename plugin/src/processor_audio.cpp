// The processor's audio path (audio thread): no lock, no allocation, no I/O.
#include "processor.hpp"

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

void GorseboxProcessor::renderMode(int /*renderedMode*/, float* left, float* right, int numSamples) {
    engineHost.process(left, right, numSamples, blockEvents.data(), static_cast<int>(blockEvents.size()));
}

void GorseboxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    const juce::ScopedNoDenormals noDenormals;  // flush-to-zero and denormals-are-zero, restored at the end
    const int n = buffer.getNumSamples();

    if (auto* playHead = getPlayHead()) {
        if (const auto position = playHead->getPosition()) {
            if (const auto bpm = position->getBpm()) {
                if (*bpm > 1.0 && *bpm < 1000.0) engineHost.tempoQ8 = static_cast<std::int32_t>(std::round(*bpm * 256.0));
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

    const int o = getBusCount(false) > 0 ? getChannelCountOfBus(false, 0) : 0;
    float* outLeft = o >= 1 && buffer.getNumChannels() >= 1 ? buffer.getWritePointer(0) : nullptr;
    float* outRight = o >= 2 && buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1) : nullptr;

    renderMode(0, outLeft, outRight, n);

    for (int channel = std::max(1, o); channel < buffer.getNumChannels(); ++channel) buffer.clear(channel, 0, n);
}

}  // namespace fernhollow
