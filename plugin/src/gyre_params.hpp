#pragma once
// The 54 GYRE host parameters: one process-wide table joining each normalised host value to a
// GYRE core parameter (through a mapping curve) or to a field of the settings record, with the
// display texts. Built once, thread-safely; read-only afterwards.

#include <juce_core/juce_core.h>

#include <vector>

#include "gyre_host_map.hpp"
#include "gyre_settings.hpp"

namespace fernhollow {


struct GyreHostParam {
    juce::String id;
    juce::String name;
    int target = 0;  // core index 0..149 or special 1000..1024
    int map = gyre_map_lin;
    bool toggle = false;
};

const std::vector<GyreHostParam>& gyreHostParams();
std::vector<GyreHostParam> buildGyreHostParams();
// Index of the first special row with that target, or of the first core row; -1 when none.
int findHostParamBySpecial(int target);
int findHostParamByCore(int coreIndex);
// Host value (clamped to 0..1) to core value, and back (0..1).
float plainFromNormalised(const GyreHostParam& row, float x);
float normalisedFromPlain(const GyreHostParam& row, float v);
float hostValueFromState(const GyreHostParam& row, const GyreSettings& settings);
void setFromHost(const GyreHostParam& row, float x, GyreSettings& settings);
juce::String gyreValueText(const GyreHostParam& row, float x, bool sync);
juce::String gyreRateText(float x, bool sync);
int gyreSyncDivision(float x);

}  // namespace fernhollow
