/*
 * Converts between a host's normalised values, the patch's 16-bit fields and display text. The
 * table says which field a row reaches, how its scale is bent and how it is shown.
 * patchValueFromHost and cinderaHostValue are inverses of each other up to rounding, and
 * cinderaValueText goes through the first of them, so the text shows the rounded value that the
 * patch stores.
 */
#include "cindera_params.hpp"

#include <cmath>
#include <cstdio>

namespace fernhollow {

namespace {

// Values of the taper column. The conversions below compare it with the number 1, so square has to
// keep that value.
constexpr std::int32_t linear = 0;
constexpr std::int32_t square = 1;

}  // namespace

// Each fieldOf returns a reference, so one function serves both reading and writing. The array
// would accept fewer rows than its size and fill the rest with null pointers, so the count and the
// rows must change together.
const std::array<CinderaHostParam, cindera_param_count> cinderaHostParams = {{
    {"macro1", "Macro 1", [](qze_patch_t& p) -> std::int16_t& { return p.macro[0]; }, linear, ParamFormat::percent},
    {"macro2", "Macro 2", [](qze_patch_t& p) -> std::int16_t& { return p.macro[1]; }, linear, ParamFormat::percent},
    {"macro3", "Macro 3", [](qze_patch_t& p) -> std::int16_t& { return p.macro[2]; }, linear, ParamFormat::percent},
    {"macro4", "Macro 4", [](qze_patch_t& p) -> std::int16_t& { return p.macro[3]; }, linear, ParamFormat::percent},
    {"macro5", "Macro 5", [](qze_patch_t& p) -> std::int16_t& { return p.macro[4]; }, linear, ParamFormat::percent},
    {"macro6", "Macro 6", [](qze_patch_t& p) -> std::int16_t& { return p.macro[5]; }, linear, ParamFormat::percent},
    {"macro7", "Macro 7", [](qze_patch_t& p) -> std::int16_t& { return p.macro[6]; }, linear, ParamFormat::percent},
    {"macro8", "Macro 8", [](qze_patch_t& p) -> std::int16_t& { return p.macro[7]; }, linear, ParamFormat::percent},
    {"master", "Master Volume", [](qze_patch_t& p) -> std::int16_t& { return p.master; }, square, ParamFormat::decibels},
    {"f1_cutoff", "Filter 1 Cutoff", [](qze_patch_t& p) -> std::int16_t& { return p.filt[0].cutoff; }, linear,
     ParamFormat::frequency},
    {"f1_res", "Filter 1 Emphasis", [](qze_patch_t& p) -> std::int16_t& { return p.filt[0].res; }, linear,
     ParamFormat::percent},
    {"f2_cutoff", "Filter 2 Cutoff", [](qze_patch_t& p) -> std::int16_t& { return p.filt[1].cutoff; }, linear,
     ParamFormat::frequency},
    {"mo_rm", "Mod Osc Ring", [](qze_patch_t& p) -> std::int16_t& { return p.modosc.rm; }, linear, ParamFormat::percent},
    {"mo_pm", "Mod Osc Phase", [](qze_patch_t& p) -> std::int16_t& { return p.modosc.pm; }, linear, ParamFormat::percent},
    {"mo_pos", "Mod Osc Wave", [](qze_patch_t& p) -> std::int16_t& { return p.modosc.pos; }, linear, ParamFormat::percent},
    {"fx_fuzz", "Oct Fuzz Amount", [](qze_patch_t& p) -> std::int16_t& { return p.fx.fuzz_amount; }, linear,
     ParamFormat::percent},
    {"fx_tape", "Tape Drive", [](qze_patch_t& p) -> std::int16_t& { return p.fx.tape_drive; }, linear,
     ParamFormat::percent},
    {"fx_ensemble", "Ensemble Mix", [](qze_patch_t& p) -> std::int16_t& { return p.fx.ens_mix; }, linear,
     ParamFormat::percent},
    {"fx_bbd", "BBD Echo Mix", [](qze_patch_t& p) -> std::int16_t& { return p.fx.bbd_mix; }, linear, ParamFormat::percent},
    {"fx_oilcan", "Oil Can Mix", [](qze_patch_t& p) -> std::int16_t& { return p.fx.oil_mix; }, linear,
     ParamFormat::percent},
    {"fx_reverb", "Reverb Amount", [](qze_patch_t& p) -> std::int16_t& { return p.fx.rev_amount; }, linear,
     ParamFormat::percent},
    {"glide", "Glide", [](qze_patch_t& p) -> std::int16_t& { return p.glide; }, linear, ParamFormat::time},
}};

std::int16_t fieldValue(const CinderaHostParam& row, const qze_patch_t& patch) {
    // fieldOf takes a patch it could change, hence the cast; the field is only read and copied
    // here.
    return row.fieldOf(const_cast<qze_patch_t&>(patch));
}

float cinderaHostValue(const CinderaHostParam& row, std::int16_t field) {
    const double f = field < 0 ? 0.0 : static_cast<double>(field);
    double x = f / 32767.0;
    // Undoes the squaring in patchValueFromHost: field 8192 is 0.25 of the range and gives a host
    // value of about 0.5.
    if (row.taper == 1) x = std::sqrt(x);
    return static_cast<float>(x);
}

std::int16_t patchValueFromHost(const CinderaHostParam& row, float hostValue) {
    float v = hostValue;
    if (v < 0.0f) {
        v = 0.0f;
    } else if (!(v <= 1.0f)) {
        v = v != v ? 0.0f : 1.0f;  // a value that is not a number counts as 0
    }
    double x = static_cast<double>(v);
    // The square gives finer steps at the low end: host value 0.5 becomes 0.25, stored as 8192,
    // where a linear row stores 16384.
    if (row.taper == 1) x = x * x;
    return static_cast<std::int16_t>(std::round(x * 32767.0));
}

std::string cinderaValueText(const CinderaHostParam& row, float hostValue) {
    // The way through the field applies the clamp, the taper and the rounding before anything is
    // printed.
    const double d = patchValueFromHost(row, hostValue) / 32767.0;
    char text[48];
    switch (row.format) {
        case ParamFormat::percent:
            std::snprintf(text, sizeof text, "%.0f %%", d * 100.0);
            break;
        case ParamFormat::frequency: {
            // An exponential scale of 136 semitones, with 440 Hz at step 69. It runs from about 8
            // Hz at 0 to 21.10 kHz at 1.
            const double hz = 440.0 * std::pow(2.0, (136.0 * d - 69.0) / 12.0);
            if (hz >= 1000.0) {
                std::snprintf(text, sizeof text, "%.2f kHz", hz / 1000.0);
            } else {
                std::snprintf(text, sizeof text, "%.0f Hz", hz);
            }
            break;
        }
        case ParamFormat::decibels: {
            const double g = 4.0 * d;
            // The gain reaches 4, so full scale reads "12.0 dB" and a quarter of the range "0.0
            // dB". Field 1 gives a gain of about 0.00012 and still prints as "-78.3 dB"; field 0
            // alone falls under the limit, which also keeps zero out of the logarithm.
            if (g <= 0.0001) {
                std::snprintf(text, sizeof text, "-inf dB");
            } else {
                std::snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(g));
            }
            break;
        }
        case ParamFormat::time: {
            if (d <= 0.0) {
                std::snprintf(text, sizeof text, "off");
            } else {
                // Milliseconds on an exponential scale: half the range gives about 122 ms and the
                // full range 30000 ms, shown as "30.00 s". Zero was handled above, as the formula
                // would give 0.5 ms for it.
                const double t = 0.5 * std::pow(60000.0, d);
                if (t >= 1000.0) {
                    std::snprintf(text, sizeof text, "%.2f s", t / 1000.0);
                } else {
                    std::snprintf(text, sizeof text, "%.0f ms", t);
                }
            }
            break;
        }
    }
    return text;
}

}  // namespace fernhollow
