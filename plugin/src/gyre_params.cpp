/*
 * Builds the table of host parameters and converts between the host's 0..1 values, the settings
 * and the texts shown for them. Each row pairs a target number with a curve: ordinary rows address
 * a core parameter, special rows a settings field through numbers from 1000 up. setFromHost and
 * hostValueFromState are the two directions and must agree on those numbers, as must the table and
 * gyreValueText. Rows are found by position, so the order in which they are added is their index.
 */
#include "gyre_params.hpp"

#include <algorithm>
#include <cmath>

#include "gyre_values.hpp"
#include "qze.h"

namespace fernhollow {

namespace {

float clamp01(float x) { return clampf(x, 0.0f, 1.0f); }

// v in fixed-point notation with `decimals` digits; a value that rounds to zero is written without
// a minus sign ("0.0 dB" for a level a hair under unity, not "-0.0 dB").
juce::String fixed(double v, int decimals) {
    // With one decimal the limit is 0.05, so -0.04 becomes 0 before it is formatted.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;
    return juce::String(v, decimals);
}

long roundHalfAway(double v) { return std::lround(v); }

}  // namespace

// The rows' indices are what the lookups below return and what setGyreHostValue takes, so
// inserting a row shifts all rows after it.
std::vector<GyreHostParam> buildGyreHostParams() {
    std::vector<GyreHostParam> rows;
    const auto add = [&rows](juce::String id, juce::String name, int target, int map, bool toggle = false) {
        rows.push_back({std::move(id), std::move(name), target, map, toggle});
    };
    add("gyre_puck_x", "GYRE Puck X", 0, gyre_map_lin);
    add("gyre_puck_y", "GYRE Puck Y", 1, gyre_map_lin);
    add("gyre_rate", "GYRE Rate", 1000, gyre_map_special);
    add("gyre_wobble", "GYRE Wobble", 16, gyre_map_lin);
    add("gyre_spread", "GYRE Spread", 1001, gyre_map_special);
    add("gyre_drift", "GYRE Drift", 19, gyre_map_lin);
    add("gyre_tape_age", "GYRE Tape Age", 1002, gyre_map_special);
    add("gyre_output", "GYRE Output", 21, gyre_map_sq2);
    static const char* const dims[5] = {"Body", "Tone", "Grain", "Motion", "Pitch"};
    for (int layer = 1; layer <= 3; ++layer) {
        // Each layer takes 42 core parameters from 24 on, so the bases are 24, 66 and 108.
        const int base = 24 + 42 * (layer - 1);
        const juce::String id = "gyre_l" + juce::String(layer) + "_";
        const juce::String name = "GYRE L" + juce::String(layer) + " ";
        add(id + "level", name + "Level", base, gyre_map_sq2);
        for (int d = 0; d < 5; ++d) add(id + juce::String(dims[d]).toLowerCase(), name + dims[d], base + 2 + d, gyre_map_lin);
        add(id + "cutoff", name + "Cutoff", base + 15, gyre_map_log);
        add(id + "res", name + "Resonance", base + 16, gyre_map_lin);
    }
    static const char* const fxWords[6] = {"fuzz", "tape", "ensemble", "bbd", "oilcan", "reverb"};
    static const char* const fxNames[6] = {"Oct Fuzz", "Tape", "Ensemble", "BBD Echo", "Oil Can", "Reverb"};
    // Targets 1003 to 1008, followed by the macros at 1009 to 1012; setFromHost subtracts the same
    // starts to get its array index.
    for (int k = 0; k < 6; ++k) add(juce::String("gyre_fx_") + fxWords[k], juce::String("GYRE FX ") + fxNames[k], 1003 + k, gyre_map_special);
    for (int k = 1; k <= 4; ++k) add("gyre_macro" + juce::String(k), "GYRE Macro " + juce::String(k), 1008 + k, gyre_map_special);
    add("gyre_motion", "GYRE Motion", 1013, gyre_map_special, true);
    add("gyre_puck_drift", "GYRE Puck Drift", 1014, gyre_map_special);
    add("gyre_input_trim", "GYRE Input Trim", 1015, gyre_map_special);
    static const char* const inputIds[3] = {"_src_input", "_imp_input", "_input_gate"};
    static const char* const inputNames[3] = {" Source Input", " Impulse Input", " Input Gate"};
    for (int kind = 0; kind < 3; ++kind) {
        for (int layer = 1; layer <= 3; ++layer) {
            // Three targets per kind: the impulse input of layer 2 is 1016 + 3 + 1 = 1020.
            add("gyre_l" + juce::String(layer) + inputIds[kind], "GYRE L" + juce::String(layer) + inputNames[kind],
                1016 + 3 * kind + (layer - 1), gyre_map_special, true);
        }
    }
    return rows;
}

const std::vector<GyreHostParam>& gyreHostParams() {
    // Built once, on the first call; later calls return the same table, so references into it stay
    // valid.
    static const std::vector<GyreHostParam> table = buildGyreHostParams();
    return table;
}

// Compares the map as well as the number, so a core parameter is not taken for a special target.
int findHostParamBySpecial(int target) {
    const auto& rows = gyreHostParams();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].map == gyre_map_special && rows[i].target == target) return static_cast<int>(i);
    }
    return -1;
}

// Answers -1 for a core parameter the host does not see; gyreOp relies on this to choose between
// the host and the direct route.
int findHostParamByCore(int coreIndex) {
    const auto& rows = gyreHostParams();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].map != gyre_map_special && rows[i].target == coreIndex) return static_cast<int>(i);
    }
    return -1;
}

float plainFromNormalised(const GyreHostParam& row, float x) { return gyrePlainFromHost(row.target, row.map, x); }

// The inverse of plainFromNormalised. Without a descriptor the value is taken as already
// normalised and just clamped.
float normalisedFromPlain(const GyreHostParam& row, float v) {
    const qze_gyre_param_t* info = qze_gyre_param_info(static_cast<uint32_t>(row.target));
    if (info == nullptr) return clamp01(v);
    // A quarter of max gives 0.5, since the curve squares the host value.
    if (row.map == gyre_map_sq2) return clamp01(std::sqrt(clamp01(v / info->max)));
    // Raising v to min first keeps the logarithm from going below zero. With limits of 20 and
    // 20000, a value of 200 gives one third.
    if (row.map == gyre_map_log) return clamp01(std::log(std::max(v, info->min) / info->min) / std::log(info->max / info->min));
    return clamp01((v - info->min) / (info->max - info->min));
}

// Writes into the settings passed in and does nothing else; locking and publishing are left to the
// caller. Unknown targets are ignored.
void setFromHost(const GyreHostParam& row, float x, GyreSettings& s) {
    x = clamp01(x);
    if (row.map != gyre_map_special) {
        if (row.target >= 0 && row.target < gyre_core_count) s.core[static_cast<size_t>(row.target)] = plainFromNormalised(row, x);
        return;
    }
    const int t = row.target;
    if (t == 1000) s.rate = x;
    else if (t == 1001) s.spread = x;
    else if (t == 1002) s.tapeAge = x;
    else if (t >= 1003 && t <= 1008) s.fxAmount[static_cast<size_t>(t - 1003)] = x;
    else if (t >= 1009 && t <= 1012) s.macroValue[static_cast<size_t>(t - 1009)] = x;
    else if (t == 1013) {
        // Remembers the running path before it may be cleared, as motion in gyre_ops.cpp does.
        if (s.path != 0) s.shape = s.path;
        // The clamp makes sure that switching on gives a real path: a shape of 0 starts path 1.
        s.path = x > 0.5f ? std::clamp(s.shape, 1, 3) : 0;
    } else if (t == 1014) s.puckDrift = x;
    else if (t == 1015) s.inputTrim = (2.0f * x - 1.0f) * 24.0f;
    else if (t >= 1016 && t <= 1018) s.inputSource[static_cast<size_t>(t - 1016)] = x > 0.5f;
    else if (t >= 1019 && t <= 1021) s.inputImpulse[static_cast<size_t>(t - 1019)] = x > 0.5f;
    else if (t >= 1022 && t <= 1024) s.inputGate[static_cast<size_t>(t - 1022)] = x > 0.5f ? 1 : 0;
}

float hostValueFromState(const GyreHostParam& row, const GyreSettings& s) {
    if (row.map != gyre_map_special) {
        if (row.target < 0 || row.target >= gyre_core_count) return 0.0f;
        return normalisedFromPlain(row, s.core[static_cast<size_t>(row.target)]);
    }
    const int t = row.target;
    if (t == 1000) return s.rate;
    if (t == 1001) return s.spread;
    if (t == 1002) return s.tapeAge;
    if (t >= 1003 && t <= 1008) return s.fxAmount[static_cast<size_t>(t - 1003)];
    if (t >= 1009 && t <= 1012) return s.macroValue[static_cast<size_t>(t - 1009)];
    // Which path runs is not visible to the host, just whether one does.
    if (t == 1013) return s.path != 0 ? 1.0f : 0.0f;
    if (t == 1014) return s.puckDrift;
    // Undoes the mapping to -24..24 dB: a trim of 12 gives 0.75, and 0.75 gives 12 again.
    if (t == 1015) return clamp01(s.inputTrim / 48.0f + 0.5f);
    if (t >= 1016 && t <= 1018) return s.inputSource[static_cast<size_t>(t - 1016)] ? 1.0f : 0.0f;
    if (t >= 1019 && t <= 1021) return s.inputImpulse[static_cast<size_t>(t - 1019)] ? 1.0f : 0.0f;
    if (t >= 1022 && t <= 1024) return s.inputGate[static_cast<size_t>(t - 1022)] != 0 ? 1.0f : 0.0f;
    return 0.0f;
}

// Splits the range into seven steps and halves the length at each: 0 gives 64 beats, 0.5 gives 8
// and 1 gives 1.
int gyreSyncDivision(float x) {
    const long n = std::clamp(roundHalfAway(static_cast<double>(clamp01(x)) * 6.0), 0L, 6L);
    return 64 >> n;
}

juce::String gyreRateText(float x, bool sync) {
    if (sync) {
        const int b = gyreSyncDivision(x);
        // Four beats make a bar; the divisions are powers of two, so 4 and above divide evenly.
        if (b >= 4) return juce::String(b / 4) + (b == 4 ? " BAR" : " BARS");
        return juce::String(b) + (b == 1 ? " BEAT" : " BEATS");
    }
    // Runs from 0.01 Hz at 0 to 20 Hz at 1. Below 1 Hz the period is shown instead, so 0 reads
    // "100.0 s".
    const double f = 0.01 * std::pow(2000.0, static_cast<double>(clamp01(x)));
    if (f < 1.0) return fixed(1.0 / f, 1) + " s";
    return fixed(f, 2) + " Hz";
}

juce::String gyreValueText(const GyreHostParam& row, float x, bool sync) {
    const int t = row.target;
    if (row.map == gyre_map_special) {
        // A synced rate has no stop position: x = 0 there reads "16 BARS".
        if (t == 1000) return x <= 0.0f && !sync ? juce::String("STOP") : gyreRateText(x, sync);
        if (t == 1013) return x > 0.5f ? "ON" : "OFF";
        if (t == 1015) {
            const double d = (2.0 * static_cast<double>(x) - 1.0) * 24.0;
            // The plus sign starts above 0.05, so a value that shows as zero does not get one.
            return (d > 0.05 ? "+" : "") + fixed(d, 1) + " dB";
        }
        if (t >= 1016 && t <= 1021) return x > 0.5f ? "INPUT" : "OFF";
        if (t >= 1022 && t <= 1024) return x > 0.5f ? "NOTE" : "THRU";
    } else if (row.map == gyre_map_sq2) {
        const float v = plainFromNormalised(row, x);
        // Cuts off at -80 dB, which also keeps zero away from the logarithm.
        if (v < 0.0001f) return "-inf dB";
        return fixed(20.0 * std::log10(static_cast<double>(v)), 1) + " dB";
    } else if (row.map == gyre_map_log) {
        const double v = plainFromNormalised(row, x);
        if (v >= 1000.0) return fixed(v / 1000.0, 2) + " kHz";
        return juce::String(roundHalfAway(v)) + " Hz";
    } else if (t == 0 || t == 1) {
        return fixed(plainFromNormalised(row, x), 2);
    }
    // Reached by the remaining special rows and by linear rows other than the puck. The percentage
    // is of the host value x, not of the plain value.
    return juce::String(roundHalfAway(static_cast<double>(x) * 100.0)) + " %";
}

}  // namespace fernhollow
