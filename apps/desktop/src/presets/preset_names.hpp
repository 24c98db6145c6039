#pragma once
// The file and folder names made from preset names (the names themselves pass
// project::check_preset_name).

#include <string>
#include <string_view>

namespace ortle::desktop {

// The text with the superscript digits ¹ ² ³ turned into 1 2 3; every other character kept.
std::string fold_superscript_digits(std::string_view text);

// A name usable as a file or folder name on every system the presets travel to: each character
// that is not a letter or digit of any script, a space, "-", "." or "_" becomes "_" (as does a
// byte that is no UTF-8); then Unicode white space and then dots are trimmed from both ends and
// the first 80 characters kept; nothing left gives "_". When the part before the first dot,
// trimmed at its end, ASCII upper-cased and its superscript digits folded, is a reserved device
// name (CON, PRN, AUX, NUL, COM1–COM9, LPT1–LPT9), the name gets a leading "_".
std::string safe_file_stem(std::string_view text);

}  // namespace ortle::desktop
