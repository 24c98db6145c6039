// The AI DI server's settings file and health answer come from outside: the first from the
// user's data folder, the second from a server on the network. Reading either never crashes;
// settings it accepts are written back into a file that reads back as the same address, and a
// health answer it accepts speaks contract 1.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/aidi/health.hpp"
#include "ortle/aidi/server_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::aidi;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto file = read_server_file(bytes)) {
        const auto again = read_server_file(server_file_text(file->url));
        ortle::fuzz::check(again.has_value());
        ortle::fuzz::check(again->url == file->url && again->token.empty());
    }
    if (const auto health = read_health(bytes)) ortle::fuzz::check(health->contract == aidi_contract_version);
    return 0;
}
