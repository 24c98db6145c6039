#pragma once
// What reading tabs out of a TabArea archive must give, shared by the target that fuzzes the
// archive's bytes and the one that fuzzes the entries inside a valid archive: never a crash and
// never more than the cap.
#include <cstddef>
#include <string>

#include "fuzz_check.hpp"
#include "ortle/core/archive/zip_reader.hpp"
#include "ortle/tabarea/archive.hpp"

namespace ortle::fuzz {

// Reads the first eight entries of `zip` as tabs, and the entry "tabs/1.kve".
inline void check_tabarea_archive(const core::ZipReader& zip) {
    std::size_t tried = 0;
    for (const std::string& name : zip.entry_names()) {
        if (++tried > 8) break;
        const auto bytes = tabarea::read_tab_from_zip(zip, name);
        check(!bytes || bytes->size() <= tabarea::kTabEntryMaxBytes);
    }
    (void)tabarea::read_tab_from_zip(zip, "tabs/1.kve");
}

}  // namespace ortle::fuzz
