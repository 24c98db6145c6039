/*
 * Trims a preset name, then refuses it if nothing is left or it has over 80 characters, counted as
 * Unicode scalars and not as bytes.
 */
#include "ortle/project/effects/preset_name.hpp"

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::project {

base::Result<std::string> check_preset_name(std::string_view text) {
    const std::string_view name = base::trim_white_space(text);
    if (name.empty()) return base::fail(std::string(kPresetNameMissing));
    if (base::count_scalars(name) > 80) return base::fail(std::string(kPresetNameTooLong));
    return std::string(name);
}

}  // namespace ortle::project
