// The manifest beside the passes a failed stop left in "Recording/incoming" is read back later,
// whatever the disk kept: any bytes are refused or give a manifest whose names stay inside the
// folder and which writes back and reads again the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "audio/pass_manifest.hpp"
#include "fuzz_check.hpp"
#include "ortle/audio/record/take_peaks.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/root/media_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto manifest = desktop::read_pass_manifest(bytes);
    if (!manifest) return 0;
    fuzz::check(project::is_bare_file_name(manifest->id));
    for (const auto& pass : manifest->passes) {
        fuzz::check(pass.files.size() == pass.channels.size());
        for (const auto& file : pass.files) fuzz::check(project::is_bare_file_name(file));
    }
    const std::string written = json::write_compact(*manifest);
    const auto again = desktop::read_pass_manifest(written);
    fuzz::check(again.has_value() && *again == *manifest);
    return 0;
}
