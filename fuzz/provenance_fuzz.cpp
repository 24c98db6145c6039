// Any bytes read as a training take's provenance.json end in the record or a sentence, and a
// record read writes a file text that reads back to the same record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_round_trip.hpp"
#include "ortle/project/training/provenance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = ortle::project::parse_provenance(text);
    if (!read) {
        if (read.error().empty()) std::abort();
        return 0;
    }
    auto again = ortle::project::parse_provenance(ortle::project::provenance_file_text(*read));
    if (!again || !(*again == *read)) std::abort();
    (void)ortle::fuzz::read_round_trip<ortle::project::Provenance>(text);
    return 0;
}
