/*
 * Reads and writes instrument profiles as text, with one region per line made of key=value pairs.
 * The parser turns each region line into a zone and skips the other lines; the writer produces
 * lines that the parser can read. The name is written as a comment but not read back: the caller
 * of the parser supplies it. The sequence length is also only written, counted from the zones.
 */
#include "ortle/sampler/profile/profile.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <tuple>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"

namespace ortle::sampler {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal number with optional sign, fraction and exponent (and inf or nan), the whole text.
std::optional<float> number(std::string_view text) {
    // from_chars takes no leading plus, so one is removed. A second sign after it keeps the plus
    // in place, and text such as "+-5" is refused.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the text: "12x" gives nothing, not 12.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        // from_chars refuses values beyond float's range; they read as infinities or zero.
        if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
            double wide = 0;
            std::from_chars(text.data(), text.data() + text.size(), wide);
            return static_cast<float>(wide);
        }
        return std::nullopt;
    }
    return value;
}

// Halves go away from zero: 59.5 becomes 60 and −0.5 becomes −1.
std::int32_t rounded(float x) { return base::saturate_cast<std::int32_t>(std::round(x)); }

}  // namespace

// Fails as a whole on the first known opcode with a bad number or the first region without a
// sample; zones read before that are not returned.
base::Result<SampledInstrument> parse_sampler_profile(std::string name, std::string_view text) {
    SampledInstrument out;
    out.name = std::move(name);
    constexpr std::string_view kRegion = "<region>";
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        // Without a line feed the count is npos and substr takes all that remains, so an
        // unterminated last line is read too.
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = base::trim_white_space(line);
        // Opcodes count only on the line of their region tag; those on lines of their own are
        // skipped.
        if (!line.starts_with(kRegion)) continue;
        line.remove_prefix(kRegion.size());

        SampleZone zone;
        float keycenter = 60.0f, tune = 0.0f;
        while (true) {
            while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
            if (line.empty()) break;
            std::size_t n = 0;
            while (n < line.size() && !is_space(line[n])) ++n;
            // White space ends a token, so a value cannot contain any.
            const std::string_view token = line.substr(0, n);
            line.remove_prefix(n);
            // The first equals sign splits the token, so a value may hold more of them. A token
            // without one is skipped.
            const std::size_t eq = token.find('=');
            if (eq == std::string_view::npos) continue;
            const std::string_view key = token.substr(0, eq);
            const std::string_view value = token.substr(eq + 1);
            if (key == "sample") {
                zone.sample = std::string(value);
                continue;
            }
            // Points at the zone's field for the opcodes that are plain bytes, so that they share
            // one conversion below. An opcode given twice keeps its last value.
            std::uint8_t* byte = key == "lokey"          ? &zone.lokey
                                 : key == "hikey"        ? &zone.hikey
                                 : key == "lovel"        ? &zone.lovel
                                 : key == "hivel"        ? &zone.hivel
                                 : key == "seq_position" ? &zone.seq_position
                                                         : nullptr;
            const bool is_string = key == "ortle_string";
            const bool is_float = key == "pitch_keycenter" || key == "tune";
            // Skipped before the number is read, so the value of an unknown opcode may be any
            // text.
            if (byte == nullptr && !is_string && !is_float) continue;  // seq_length and unknown opcodes
            const std::optional<float> v = number(value);
            if (!v) return base::fail(base::fill("bad value {}", token));
            if (key == "pitch_keycenter") keycenter = *v;
            else if (key == "tune") tune = *v;
            else if (is_string) zone.string = base::saturate_cast<std::uint8_t>(*v);
            else *byte = base::saturate_cast<std::uint8_t>(*v);
        }
        if (zone.sample.empty()) return base::fail("a region has no sample");
        // Tune is in cents and raises the sound, which is the same as lowering the sample's own
        // pitch: key centre 60 with tune 25 gives 59.75.
        zone.pitch = keycenter - tune / 100.0f;
        out.zones.push_back(std::move(zone));
    }
    return out;
}

// Takes two passes, because each line states the size of its whole group and that is known only
// once all zones are counted.
std::string write_sampler_profile(const SampledInstrument& instrument) {
    // The round-robin length counts the zones with the same key range, velocity range and
    // string; a zone whose highest key differs counts in a group of its own.
    using Group = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::optional<std::uint8_t>>;
    const auto group_of = [](const SampleZone& z) { return Group{z.lokey, z.hikey, z.lovel, z.hivel, z.string}; };
    std::map<Group, std::size_t> lengths;
    for (const SampleZone& z : instrument.zones) ++lengths[group_of(z)];

    std::string out = base::fill("// {} (Tunvale DI profile)\n", instrument.name);
    for (const SampleZone& z : instrument.zones) {
        // Splits the pitch into a whole key and cents, the reverse of the parser's sum. A pitch of
        // 59.75 gives key centre 60 and tune 25; 60.4 gives 60 and −40. NaN is written as 0 and 0.
        const std::int32_t keycenter = std::isnan(z.pitch) ? 0 : rounded(z.pitch);
        // Negated before rounding: a pitch beyond the key range saturates the key centre, and the
        // cents left over could saturate to the lowest int, which has no negation.
        const std::int32_t tune = std::isnan(z.pitch) ? 0 : rounded((static_cast<float>(keycenter) - z.pitch) * 100.0f);
        out += base::fill(
            "<region> sample={} pitch_keycenter={} tune={} lokey={} hikey={} lovel={} hivel={} seq_length={} "
            "seq_position={}",
            z.sample, keycenter, tune, z.lokey, z.hikey, z.lovel, z.hivel, lengths[group_of(z)], z.seq_position);
        // Written only when set, so that a zone without a string still has none when it is read
        // back.
        if (z.string) out += base::fill(" ortle_string={}", *z.string);
        out += '\n';
    }
    return out;
}

std::filesystem::path child_path(const std::filesystem::path& folder, std::string_view name) {
    // The profile sits in a folder of its own name: "bass" gives bass/bass.sfz under the given
    // folder.
    return folder / std::string(name) / (std::string(name) + ".sfz");
}

}  // namespace ortle::sampler
