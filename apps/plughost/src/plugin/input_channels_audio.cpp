// Runs on the plughost-audio thread: neither allocates, locks nor does I/O.
#include "plugin/input_channels.hpp"

#include <algorithm>

namespace ortle::plughost {

void feed_input(std::span<const float* const> exchange, std::size_t first, std::size_t index, std::size_t count,
                float* to, std::size_t frames) noexcept {
    const float* a = first < exchange.size() ? exchange[first] : nullptr;
    // Null stands for a channel the exchange lacks: with first 2 and three channels, a is channel
    // 2 and b is null.
    const float* b = first + 1 < exchange.size() ? exchange[first + 1] : nullptr;
    const float* from = nullptr;
    // Samples 0.2 and 0.6 become 0.4. With half the pair missing, a lone input falls through to
    // the plain copy below.
    if (count == 1 && a != nullptr && b != nullptr) {
        for (std::size_t k = 0; k < frames; ++k) to[k] = 0.5f * (a[k] + b[k]);
        return;
    }
    if (index == 0) {
        from = a;
    } else if (index == 1) {
        from = b != nullptr ? b : a;
    }
    if (from != nullptr) {
        std::copy_n(from, frames, to);
    } else {
        std::fill_n(to, frames, 0.0f);
    }
}

}  // namespace ortle::plughost
