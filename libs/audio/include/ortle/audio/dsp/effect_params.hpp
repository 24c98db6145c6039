// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The parameters of an effect processor, described once: each processor kind has one constexpr
// table of {name, range, default, kind}, in the order the effect presents them, and stores every
// value it is given through `store_param`. Names are resolved to indices in such a table on the
// desktop side, when a chain, a lane or a command is built; the audio thread sets parameters by
// index only.
//
//   inline constexpr std::array kGainParams{continuous("gain", 0, 24, 12), toggle("bright")};
//   static constexpr std::size_t kGain = param_at(kGainParams, "gain");  // checked when compiled

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace ortle::audio {

enum class ParamKind : std::uint8_t {
    continuous,  // clamped to min..max; a NaN leaves the stored value as it was
    toggle,      // 1 from 0.5 up, else 0 (NaN is 0)
    choice,      // rounded to a whole number, halves away from zero (NaN is 0); a result outside
                 // min..max takes `outside` when the entry gives one, else the nearer bound
};

struct EffectParam {
    std::string_view name;  // the key of the parameter in an effect's parameter map
    float min = 0.0f;
    float max = 0.0f;
    float default_value = 0.0f;  // the value of a new processor
    ParamKind kind = ParamKind::continuous;
    std::optional<float> outside;  // choice: what a rounded value outside the range becomes
    // False for a parameter the processor takes but the effect does not offer: the effect's
    // catalogue entry leaves it out.
    bool offered = true;
};

// An index into a table as commands and lanes carry it; kNoParam for a name that resolved to
// none, which every processor ignores.
using ParamIndex = std::uint16_t;
inline constexpr ParamIndex kNoParam = 0xFFFF;

constexpr EffectParam continuous(std::string_view name, float min, float max, float default_value) {
    return {name, min, max, default_value, ParamKind::continuous, std::nullopt, true};
}
constexpr EffectParam toggle(std::string_view name, bool on = false) {
    return {name, 0.0f, 1.0f, on ? 1.0f : 0.0f, ParamKind::toggle, std::nullopt, true};
}
// Options 0..last.
constexpr EffectParam choice(std::string_view name, int last, int default_value,
                             std::optional<int> outside = std::nullopt) {
    return {name,
            0.0f,
            static_cast<float>(last),
            static_cast<float>(default_value),
            ParamKind::choice,
            outside ? std::optional<float>(static_cast<float>(*outside)) : std::nullopt,
            true};
}
constexpr EffectParam not_offered(EffectParam param) {
    param.offered = false;
    return param;
}

// The index of the parameter of exactly that name (bytes compared, case matters); none for a name
// the table lacks.
constexpr std::optional<std::size_t> find_param(std::span<const EffectParam> params, std::string_view name) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i].name == name) return i;
    }
    return std::nullopt;
}

// The index of a name the table must hold: a processor's constants, checked when compiled.
consteval std::size_t param_at(std::span<const EffectParam> params, std::string_view name) {
    const std::optional<std::size_t> index = find_param(params, name);
    if (!index) throw "the table has no parameter of that name";
    return *index;
}

// The index as commands and lanes carry it; kNoParam for none.
constexpr ParamIndex to_param_index(std::optional<std::size_t> index) {
    return index && *index < kNoParam ? static_cast<ParamIndex>(*index) : kNoParam;
}

// Stores `value` as the entry's kind says (above).
inline void store_param(const EffectParam& param, float value, float& stored) {
    switch (param.kind) {
        case ParamKind::continuous:
            if (!std::isnan(value)) stored = value < param.min ? param.min : value > param.max ? param.max : value;
            return;
        case ParamKind::toggle: stored = value >= 0.5f ? 1.0f : 0.0f; return;
        case ParamKind::choice: {
            const float whole = std::isnan(value) ? 0.0f : std::round(value);
            if (whole >= param.min && whole <= param.max) {
                stored = whole;
            } else if (param.outside) {
                stored = *param.outside;
            } else {
                stored = whole < param.min ? param.min : param.max;
            }
            return;
        }
    }
}

// The values of one table, each starting at its default: what a processor holds of its
// parameters. A processor whose kinds share one layout with other defaults keeps the table of
// its kind.
template <std::size_t N>
class ParamValues {
public:
    explicit constexpr ParamValues(const std::array<EffectParam, N>& table) : table_(&table) {
        for (std::size_t i = 0; i < N; ++i) values_[i] = table[i].default_value;
    }

    std::span<const EffectParam> table() const { return *table_; }
    float operator[](std::size_t index) const { return values_[index]; }
    bool on(std::size_t index) const { return values_[index] != 0.0f; }
    // The stored value; NaN for an index past the table.
    float value(std::size_t index) const {
        return index < N ? values_[index] : std::numeric_limits<float>::quiet_NaN();
    }
    // Stores through the entry's rule; false, with nothing stored, for an index past the table.
    bool store(std::size_t index, float value) {
        if (index >= N) return false;
        store_param((*table_)[index], value, values_[index]);
        return true;
    }

private:
    const std::array<EffectParam, N>* table_;
    std::array<float, N> values_{};
};

}  // namespace ortle::audio
