// Package file names and the unpack folder's name.

#include "share/package_names.hpp"

#include <unicode/uchar.h>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::desktop {

bool is_safe_file_name(std::string_view name) {
    // Barring a leading dot also bars "." and "..", so a name that passes cannot stand for a
    // folder itself or its parent.
    return !name.empty() && name.front() != '.' && name.find_first_of("/\\:") == std::string_view::npos;
}

namespace {

// Letters and numbers of any script pass by their Unicode properties; a dot does not, so a title
// ".." becomes "__".
bool keeps(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    switch (u_charType(u)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: break;
    }
    return std::u32string_view(U" -_()'!&,").find(c) != std::u32string_view::npos;
}

}  // namespace

std::string package_folder_name(std::string_view title) {
    const std::string text = base::decode_utf8_lossy(title);
    std::string mapped;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = base::decode_utf8_at(text, i);
        if (!d) break;
        // "Riff #3/4" gives "Riff _3_4".
        if (keeps(d->scalar))
            base::append_utf8(mapped, d->scalar);
        else
            mapped += '_';
        i += d->length;
    }
    std::string name(base::truncate_scalars(base::trim_white_space(mapped), 80));
    return name.empty() ? "Song" : name;
}

}  // namespace ortle::desktop
