// The processor's GYRE side for the editor and the GYRE page's operations: each call is answered
// by the processor's own members and operations.
#include <memory>

#include "gyre_assets.hpp"
#include "processor.hpp"

namespace fernhollow {

void GyreSide::setMode(bool gyre) { processor.setMode(gyre ? 1 : 0); }

std::int32_t GyreSide::modeStamp() const { return processor.modeStamp.load(); }
std::int32_t GyreSide::stateStamp() const { return processor.stateStamp.load(); }
std::int32_t GyreSide::buildsDone() const { return processor.gyreRuntime.buildsDone.load(); }
juce::var GyreSide::buildGyreState() { return processor.buildGyreState(); }
juce::var GyreSide::changedHostValues(std::vector<float>& sent) { return processor.changedHostValues(sent); }
juce::var GyreSide::buildLayerView(int layer) { return processor.buildLayerView(layer); }
juce::var GyreSide::buildGyreMeter() { return processor.buildGyreMeter(); }

// The qualified name picks the free function; a plain gyreOp would find this member again. The
// operation gets this object as its target and works back through the overrides below.
juce::var GyreSide::gyreOp(const juce::String& op, const juce::Array<juce::var>& a) {
    return fernhollow::gyreOp(*this, op, a);
}

juce::String GyreSide::loadLayerFile(int layer, bool impulse, const juce::File& file) {
    return fernhollow::loadLayerFile(*this, layer, impulse, file);
}

// Three bytes are pushed whatever the status, so data2 goes along even for a two-byte message.
void GyreSide::pushGyreMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint8_t bytes[3] = {status, data1, data2};
    processor.gyreRuntime.pushUiMidi(bytes, 3);
}

// This is the very mutex the processor's methods take, and it is not recursive: release it before
// calling applyGyreSettings, publishGyreSettings or setProblems.
std::mutex& GyreSide::settingsLock() { return processor.lock; }
// The live record, not a copy, so hold settingsLock() while using the reference.
GyreSettings& GyreSide::settings() { return processor.gyreSettings; }
void GyreSide::setGyreHostValue(int row, float value) { processor.setGyreHostValue(row, value); }
void GyreSide::publishGyreSettings() { processor.publishGyreSettings(); }
void GyreSide::applyGyreSettings(const GyreSettings& record) { processor.applyGyreSettings(record); }
void GyreSide::foldGyreHostValues(GyreSettings& copy) { processor.foldGyreHostValues(copy); }
// Reaches the runtime only; the next publishGyreSettings overwrites it with the record's core
// value.
void GyreSide::setCoreValue(int index, float value) { processor.gyreRuntime.setCoreParam(index, value); }

// Called with the processor's lock held: the runtime's mutex is taken second.
void GyreSide::setLayerSource(int layer, const LayerSource& source) {
    // The spec is a fresh copy, so later edits to the record do not reach it. Unlike
    // applyGyreSettings, this sends it without checking for a change.
    processor.gyreRuntime.setSourceSpec(layer, std::make_shared<LayerSourceSpec>(source));
}

void GyreSide::setLayerImpulse(int layer, const LayerImpulse& impulse) {
    processor.gyreRuntime.setImpulseSpec(layer, std::make_shared<LayerImpulseSpec>(impulse));
}

int GyreSide::gyreProgram() const { return processor.gyreProgram.load(); }

// The index is stored before the update is triggered, so the later callback on the message thread
// finds the new program. It is not range-checked here.
void GyreSide::setGyreProgram(int index) {
    processor.gyreProgram.store(index);
    processor.programNotify.triggerAsyncUpdate();
}

// Takes the lock itself, unlike setLayerSource, so the caller must not hold it.
void GyreSide::setProblems(const juce::StringArray& problems) {
    std::lock_guard<std::mutex> guard(processor.lock);
    processor.problems = problems;
}

void GyreSide::raiseStateStamp() { processor.stateStamp.fetch_add(1); }

}  // namespace fernhollow
