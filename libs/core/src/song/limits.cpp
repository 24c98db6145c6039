#include "ortle/core/song/limits.hpp"

namespace ortle::core {

std::string over_song_limit(std::string_view what, std::uint64_t limit) {
    std::string digits = std::to_string(limit);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    std::string text = "This song holds more than ";
    text += grouped;
    text += ' ';
    text += what;
    text += ", more than Tunvale opens.";
    return text;
}

}  // namespace ortle::core
