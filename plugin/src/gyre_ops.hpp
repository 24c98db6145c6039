#pragma once
// The GYRE page's operations on the processor (gyreOp) and the loading of a layer's audio file
// (loadLayerFile), written against the processor's GYRE side as an interface so that they hold
// their own rules: argument reading, clamps, answers, the edited mark and the state stamp.

#include <juce_core/juce_core.h>

#include <mutex>

#include "gyre_settings.hpp"

namespace fernhollow {

// What the operations need of the processor. The settings are read and written only under
// settingsLock(); the other members are called without it, except setLayerSource and
// setLayerImpulse (the runtime's mutex is always taken second).
class GyreOpTarget {
public:
    virtual ~GyreOpTarget() = default;
    virtual std::mutex& settingsLock() = 0;
    virtual GyreSettings& settings() = 0;
    // Host parameter `row` to `value` (clamped 0..1) inside a gesture; rows outside the table and
    // changes within 1e-7 are ignored.
    virtual void setGyreHostValue(int row, float value) = 0;
    virtual void publishGyreSettings() = 0;
    virtual void applyGyreSettings(const GyreSettings& record) = 0;
    virtual void foldGyreHostValues(GyreSettings& copy) = 0;
    virtual void setCoreValue(int index, float value) = 0;
    virtual void setLayerSource(int layer, const LayerSource& source) = 0;
    virtual void setLayerImpulse(int layer, const LayerImpulse& impulse) = 0;
    virtual void setMode(bool gyre) = 0;
    virtual int gyreProgram() const = 0;
    // Stores the GYRE program and tells the host later, from the message loop.
    virtual void setGyreProgram(int index) = 0;
    virtual void setProblems(const juce::StringArray& problems) = 0;
    virtual void raiseStateStamp() = 0;
};

// Runs one GYRE page operation; answers a text for the user or void.
juce::var gyreOp(GyreOpTarget& target, const juce::String& op, const juce::Array<juce::var>& a);

// Decodes the file and makes it the layer's (clamped 0..2) impulse or source; answers "ok",
// "ok (too large to embed in the project: kept by path)" or the decoder's text.
juce::String loadLayerFile(GyreOpTarget& target, int layer, bool impulse, const juce::File& file);

// A live-input window snapped to 0.1, 0.25, 0.5 or 1.0 s.
float snapInputWindow(double seconds);

}  // namespace fernhollow
