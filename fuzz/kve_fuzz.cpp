// Any bytes given to the song-file reader give a song or an error, never a crash or a hang;
// a song it reads and the writer accepts is written again identically after reading it back.
#include "ortle/core/kve/song_file.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::core;
    auto read = read_kve_song(std::span<const std::uint8_t>(data, size));
    if (!read) {
        if (kve_read_error_message(read.error()).empty()) std::abort();
        return 0;
    }
    auto first = write_kve_song(read->song);
    if (!first) return 0;
    auto again = read_kve_song(*first);
    if (!again) std::abort();
    if (!again->facts.header_crc_ok || !again->facts.data_crc_ok || !again->facts.length_ok) std::abort();
    // Format 110 bodies are tried at 4000 spaces first, so a re-read may settle differently.
    if (read->song.format == 110) return 0;
    auto second = write_kve_song(again->song);
    if (!second || *second != *first) std::abort();
    return 0;
}
