#include "ortle/sampler/instrument/assets.hpp"

#include <atomic>
#include <mutex>

namespace ortle::sampler {

namespace {

// Written once under the flag; readers see either nothing or the finished path.
std::once_flag recorded;
std::filesystem::path stored;
std::atomic<const std::filesystem::path*> published{nullptr};

}  // namespace

void sampler_assets_ready(const std::filesystem::path& folder) {
    std::call_once(recorded, [&] {
        stored = folder;
        published.store(&stored, std::memory_order_release);
    });
}

std::optional<std::filesystem::path> sampler_assets_folder() {
    const std::filesystem::path* p = published.load(std::memory_order_acquire);
    if (p == nullptr) return std::nullopt;
    return *p;
}

}  // namespace ortle::sampler
