// The plug-in's saved-state reader (setStateInformation): any bytes a host hands back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static juce::ScopedJuceInitialiser_GUI juce;
    static auto processor = [] {
        auto p = std::make_unique<fernhollow::GorseboxProcessor>();
        p->assetWaitLimit = std::chrono::milliseconds(0);  // the layers build in the background
        return p;
    }();
    processor->setStateInformation(data, static_cast<int>(size));
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    return 0;
}
