#pragma once
// The 22 CINDERA host parameters: each joins a normalised host value 0..1 to one signed 16-bit
// field of the patch (0..32767), with its display text. The table is constant and fixed for the
// life of the module; a row's index is its host parameter index.

#include <array>
#include <cstdint>
#include <string>

#include "qze.h"

namespace fernhollow {

enum class ParamFormat : std::int32_t { percent = 0, frequency = 1, decibels = 2, time = 3 };

struct CinderaHostParam {
    const char* id;
    const char* name;
    std::int16_t& (*fieldOf)(qze_patch_t& patch);
    std::int32_t taper;  // 0 linear, 1 square-root taper
    ParamFormat format;
};

inline constexpr int cindera_param_count = 22;
extern const std::array<CinderaHostParam, cindera_param_count> cinderaHostParams;

// The row's field of a read-only patch.
std::int16_t fieldValue(const CinderaHostParam& row, const qze_patch_t& patch);
// The host value (0..1) that stands for a field value; a negative field counts as 0.
float cinderaHostValue(const CinderaHostParam& row, std::int16_t fieldValue);
// The field value (0..32767) that stands for a host value (clamped to 0..1 first).
std::int16_t patchValueFromHost(const CinderaHostParam& row, float hostValue);
// The display text of a host value: what the patch will really hold.
std::string cinderaValueText(const CinderaHostParam& row, float hostValue);

}  // namespace fernhollow
