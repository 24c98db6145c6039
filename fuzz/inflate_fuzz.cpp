// Any bytes given to the inflater give data or an error; compressing any bytes and inflating
// the result gives them back.
#include "ortle/core/kve/deflate.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::core;
    const std::span<const std::uint8_t> input(data, size);
    (void)zlib_decompress(input, 1 << 24);
    auto raw = inflate_raw(input, 1 << 24);
    if (raw && raw->used > size) std::abort();
    const std::vector<std::uint8_t> stream = zlib_compress(input);
    auto back = zlib_decompress(stream);
    if (!back || !std::equal(back->begin(), back->end(), input.begin(), input.end())) std::abort();
    return 0;
}
