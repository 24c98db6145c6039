// Any bytes found as a recovery folder's "meta.json" (a crashed run's file, or anything else
// left in the folder) end in the record or the JSON reader's sentence; a record read writes a
// text that reads back to it, and the folder listing shows exactly the entries whose meta reads.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "fuzz_check.hpp"
#include "json_round_trip.hpp"
#include "scratch_home.hpp"
#include "support/recovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto meta = read_recovery_meta(text);
    if (!meta) {
        ortle::fuzz::check(!meta.error().empty());
    } else {
        auto again = read_recovery_meta(recovery_meta_text(*meta));
        ortle::fuzz::check(again && *again == *meta);
        (void)ortle::fuzz::read_round_trip<RecoveryMeta>(text);
    }

    // The same bytes in a run folder of the listing, beside a snapshot file.
    const auto root = ortle::fuzz::scratch_home("recovery_meta") / "Recovery";
    const auto folder = root / "1-2";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "meta.json", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        std::ofstream snapshot(folder / "snapshot.ortle", std::ios::binary | std::ios::trunc);
    }
    const auto listed = list_recovery_entries(root, "3-4");
    ortle::fuzz::check(listed.size() == (meta ? 1u : 0u));
    if (meta) ortle::fuzz::check(listed[0].id == "1-2" && listed[0].title == meta->title &&
                                 listed[0].saved_at == meta->saved_at);
    ortle::fuzz::check(list_recovery_entries(root, "1-2").empty());
    return 0;
}
