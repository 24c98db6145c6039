// A ".tnvpreset" file comes from another machine, handed over at a start or a second start
// without the user asking: every check of its import up to the preset to be stored runs on it
// here, writing nothing. None of it crashes; what passes is filed in a safe folder that fits its
// type, under a checked name, and is an object.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/effects/preset_name.hpp"
#include "presets/preset_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = ortle::json::parse_text(text);
    if (!file) return 0;
    const auto checked = check_preset_import(*file, "in.tnvpreset");
    if (!checked) return 0;
    const PresetImport& in = *checked;
    ortle::fuzz::check(in.preset.is_object());
    // The folder is one safe name inside the presets folder: valid UTF-8, no separator or NUL,
    // never empty or a dot name, at most 80 characters (81 with the guard before a device name).
    // Made safe twice it may lose a trailing space its cut left; it is still safe.
    ortle::fuzz::check(ortle::base::is_valid_utf8(in.folder) && !in.folder.empty());
    ortle::fuzz::check(ortle::base::count_scalars(in.folder) <= 81);
    ortle::fuzz::check(in.folder.find('/') == std::string::npos && in.folder.find('\0') == std::string::npos);
    ortle::fuzz::check(in.folder != "." && in.folder != "..");
    const bool builtin = in.folder.rfind("builtin ", 0) == 0;
    if (in.type == "chain") ortle::fuzz::check(in.folder == "chains" && in.of.empty());
    else if (in.type == "effect") ortle::fuzz::check(builtin && in.of == in.folder.substr(8));
    else ortle::fuzz::check(in.type == "plugin" && !builtin && in.folder != "chains");
    const auto name = ortle::project::check_preset_name(in.name);
    ortle::fuzz::check(name && *name == in.name);
    return 0;
}
