#include "ortle/core/song/xml_text.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace ortle::core {

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c; break;
        }
    }
    return out;
}

namespace {

struct NoteValueBase {
    std::uint64_t base;
    std::string_view type;
};

// The base value of the next piece of a remaining length of at least 30 ticks.
NoteValueBase note_value_for(std::uint64_t r) {
    if (r >= 3840) return {3840, "whole"};
    if (r > 1919) return {1920, "half"};
    if (r > 959) return {960, "quarter"};
    if (r > 479) return {480, "eighth"};
    if (r > 239) return {240, "16th"};
    if (r > 119) return {120, "32nd"};
    if (r >= 60) return {60, "64th"};
    return {30, "128th"};
}

}  // namespace

std::vector<NotePiece> split_note_duration(double duration_ticks) {
    // Rounded to whole ticks and clamped to 0..2^32-1; NaN counts as 0.
    double rounded = std::round(duration_ticks);
    if (!(rounded > 0.0)) rounded = 0.0;
    if (rounded > 4294967295.0) rounded = 4294967295.0;
    auto r = static_cast<std::uint64_t>(rounded);

    std::vector<NotePiece> pieces;
    while (r >= 30) {
        const NoteValueBase v = note_value_for(r);
        // Three halves of the base, halves dropped; only the bases of 60 or more are dotted.
        const bool dotted = v.base >= 60 && r * 2 >= v.base * 3;
        const std::uint64_t length = dotted ? v.base * 3 / 2 : v.base;
        pieces.push_back({length, v.type, dotted});
        r -= length;
    }
    if (r > 0) {
        if (pieces.empty()) pieces.push_back({r, "128th", false});
        else pieces.back().ticks += r;
    }
    return pieces;
}

void write_rest_notes(std::string& out, double duration_ticks) {
    for (const NotePiece& p : split_note_duration(duration_ticks)) {
        out += fmt::format("      <note><rest/><duration>{}</duration><voice>1</voice><type>{}</type>{}</note>\n",
                           p.ticks, p.type, p.dotted ? "<dot/>" : "");
    }
}

}  // namespace ortle::core
