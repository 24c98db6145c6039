#pragma once
// The sample add-in's WebAssembly module, compiled from addins/sample/ at build time.

#include <cstddef>
#include <cstdint>

namespace ortle::desktop {

extern const std::uint8_t kSampleAddinModule[];
extern const std::size_t kSampleAddinModuleSize;

}  // namespace ortle::desktop
