// The update manifest comes from the network (possibly over plain http from the LAN host), and
// its version from the maker's text. Reading never crashes; a refusal carries its sentence; a
// version read from the text is never newer than itself; the installer's saved name stays one
// plain file name whatever the version and address hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "support/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = read_update_manifest(text);
    if (!manifest) {
        ortle::fuzz::check(manifest.error().starts_with("The update information is damaged: "));
    } else {
        const std::string name = installer_file_name(manifest->version, manifest->url);
        ortle::fuzz::check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
        ortle::fuzz::check(name.starts_with("Tunvale_") && name.ends_with(".run"));
        (void)update_status("1.0.0", *manifest);
    }
    // The text as a version, and split at a line break into two versions that are compared.
    if (parse_update_version(text)) ortle::fuzz::check(!is_newer_version(text, text));
    const std::size_t split = text.find('\n');
    if (split != std::string_view::npos) {
        const std::string_view a = text.substr(0, split), b = text.substr(split + 1);
        ortle::fuzz::check(!(is_newer_version(a, b) && is_newer_version(b, a)));
        if (is_newer_version(a, b)) ortle::fuzz::check(parse_update_version(a) && parse_update_version(b));
    }
    (void)installer_arguments(text);
    return 0;
}
