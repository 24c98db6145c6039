// The pack index comes over the network (and from the plug-ins folder, where anyone with access
// may change it); it is only read after its signature verifies, but its reader must hold against
// any bytes. Reading and the validity rules never crash; whatever is read is written back into
// a text that reads back as the same index, and the rules judge both alike.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "packs/pack_index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto index = parse_packs_index(bytes);
    if (!index) return 0;
    const auto valid = check_packs_index(*index);
    const auto again = parse_packs_index(ortle::json::write_compact(*index));
    ortle::fuzz::check(again.has_value());
    ortle::fuzz::check(*again == *index);
    ortle::fuzz::check(check_packs_index(*again).has_value() == valid.has_value());
    for (const IndexPack& pack : index->packs) {
        if (const IndexBuild* build = find_platform_build(pack); build != nullptr && valid)
            ortle::fuzz::check(is_safe_index_build(*build));
        ortle::fuzz::check(find_index_pack(*index, pack.id) != nullptr);
    }
    return 0;
}
