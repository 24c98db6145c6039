// The AI DI server's settings file and health answer come from outside: the first from the
// user's data folder, the second from a server on the network. Reading either never crashes;
// settings it accepts are written back into a file that reads back as the same address, and a
// health answer it accepts speaks contract 1. Bytes that read as a note list (a training take's
// "notes.json") write the list's text as each note's own description writes it.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "ortle/aidi/health.hpp"
#include "ortle/aidi/notes.hpp"
#include "ortle/aidi/server_file.hpp"
#include "ortle/json/record/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::aidi;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto file = read_server_file(bytes)) {
        const auto again = read_server_file(server_file_text(file->url));
        ortle::fuzz::check(again.has_value());
        ortle::fuzz::check(again->url == file->url && again->token.empty());
    }
    if (const auto health = read_health(bytes)) ortle::fuzz::check(health->contract == aidi_contract_version);
    if (auto notes = ortle::json::read_text<std::vector<AiDiNote>>(bytes)) {
        // notes_json sorts by onset in the total order of doubles, then string, stably.
        const auto key = [](double d) {
            const auto bits = std::bit_cast<std::int64_t>(d);
            return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
        };
        std::vector<AiDiNote> sorted = *notes;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const AiDiNote& a, const AiDiNote& b) {
            return key(a.onset) != key(b.onset) ? key(a.onset) < key(b.onset) : a.string < b.string;
        });
        std::string each = "[";
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            if (i > 0) each += ',';
            write_note_json(each, sorted[i]);
        }
        each += ']';
        ortle::fuzz::check(notes_json(*notes) == each);
    }
    return 0;
}
