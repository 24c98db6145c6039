#pragma once
// What the editor needs of the processor's GYRE side: the mode, the GYRE page's documents and
// operations, and the layer loader. The processor's `gyreSide` answers it; an editor made
// without one (tests) runs the CINDERA page only (the mode never changes, GYRE operations other
// than the greeting do nothing).

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace fernhollow {

class GyrePanelPort {
public:
    virtual ~GyrePanelPort() = default;
    virtual std::int32_t modeStamp() const = 0;
    virtual void setMode(bool gyre) = 0;
    virtual std::int32_t stateStamp() const = 0;
    // The runtime's count of finished builds.
    virtual std::int32_t buildsDone() const = 0;
    virtual juce::var buildGyreState() = 0;
    virtual juce::var changedHostValues(std::vector<float>& sentHostValues) = 0;
    virtual juce::var buildLayerView(int layer) = 0;
    virtual juce::var buildGyreMeter() = 0;
    virtual juce::var gyreOp(const juce::String& op, const juce::Array<juce::var>& a) = 0;
    virtual juce::String loadLayerFile(int layer, bool impulse, const juce::File& file) = 0;
    // Queues a page note for the GYRE engine; a full ring drops it uncounted.
    virtual void pushGyreMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
};

}  // namespace fernhollow
