/*
 * Splits lyrics into syllables: split_lyrics finds the words between white space, and split_word
 * cuts each of them at its hyphens.
 */
#include "ortle/core/song/lyrics.hpp"

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::core {
namespace {

void split_word(std::string_view word, std::vector<std::string>& out) {
    std::size_t start = 0;
    for (std::size_t dash = word.find('-'); dash != std::string_view::npos; dash = word.find('-', start)) {
        // The hyphen stays with the part before it, so la-li gives la- and li.
        out.emplace_back(word.substr(start, dash + 1 - start));
        start = dash + 1;
    }
    // A word without a hyphen comes out whole here; one that ends in a hyphen adds an empty
    // string.
    out.emplace_back(word.substr(start));
}

}  // namespace

std::vector<std::string> split_lyrics(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    std::size_t word_start = std::string_view::npos;
    while (i < text.size()) {
        const auto decoded = base::decode_utf8_at(text, i);
        // A byte that is not UTF-8 is part of a word, like any other character that is not blank.
        const std::size_t length = decoded ? decoded->length : 1;
        const bool blank = decoded && base::is_white_space(decoded->scalar);
        // A blank closes a word only when one is open, so runs of blanks add nothing.
        if (blank && word_start != std::string_view::npos) {
            split_word(text.substr(word_start, i - word_start), out);
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = i;
        }
        i += length;
    }
    // A word that reaches the end of the text has no blank to close it.
    if (word_start != std::string_view::npos) split_word(text.substr(word_start), out);
    return out;
}

}  // namespace ortle::core
