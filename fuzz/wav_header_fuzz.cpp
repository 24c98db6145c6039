// The lengthening of an exported WAV file reads a header from disk: whatever the file holds, it
// must either refuse with a sentence and leave every byte as it was, leave a file that already
// holds the frames as it is, or make the file exactly header + frames × block align bytes long
// (a header of 44 bytes, or 58 for the float header with its fact chunk) with its old bytes
// kept, the sizes (and a fact chunk's frames) rewritten and the new data silent.
//
// Input: one byte choosing the frame count's width (odd: all 64 bits, even: the low 16), eight
// bytes of frame count (little-endian), then the file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_check.hpp"
#include "memory_file.hpp"
#include "ortle/audio/render/wav_writer.hpp"

namespace {

std::uint32_t u32_at(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// At most `limit` bytes of the file from its start.
std::vector<std::uint8_t> read_start(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> out(limit);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(limit));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::fuzz::check;
    if (size < 9) return 0;
    std::uint64_t frames = 0;
    for (int i = 0; i < 8; ++i) frames |= std::uint64_t{data[1 + i]} << (8 * i);
    if ((data[0] & 1) == 0) frames &= 0xFFFF;
    const std::vector<std::uint8_t> before(data + 9, data + size);

    ortle::fuzz::MemoryFile file("wav_header", before.data(), before.size());
    if (!file.ok()) return 0;
    const auto result = ortle::audio::finish_wav_length(file.path(), frames);

    struct stat info {};
    check(::stat(file.path().c_str(), &info) == 0);
    const auto length = static_cast<std::uint64_t>(info.st_size);
    if (!result || length == before.size()) {
        if (!result) check(!result.error().empty());
        check(length == before.size());
        check(read_start(file.path(), before.size()) == before);
        return 0;
    }
    // Lengthened: only one of our own headers gets here, and the data grew to the frames asked for.
    check(before.size() >= 44);
    const bool with_fact = before.size() >= 58 && u32_at(before.data() + 16) == 18 &&
                           std::memcmp(before.data() + 38, "fact", 4) == 0 &&
                           std::memcmp(before.data() + 50, "data", 4) == 0;
    const std::uint64_t head = with_fact ? 58 : 44;
    const std::size_t size_at = with_fact ? 54 : 40;
    const std::uint32_t align = std::uint32_t{before[32]} | (std::uint32_t{before[33]} << 8);
    check(align > 0);
    check(length == head + frames * align);
    check(length - 8 <= 0xFFFFFFFFull);
    check(before.size() - head < frames * align);  // the file held less than asked for
    // The new bytes are read back only while they are few; the header always.
    const std::vector<std::uint8_t> after = read_start(file.path(), static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20)));
    check(u32_at(after.data() + 4) == static_cast<std::uint32_t>(length - 8));
    check(u32_at(after.data() + size_at) == static_cast<std::uint32_t>(length - head));
    if (with_fact) check(u32_at(after.data() + 46) == static_cast<std::uint32_t>(frames));
    for (std::size_t i = 0; i < after.size(); ++i) {
        if ((i >= 4 && i < 8) || (i >= size_at && i < size_at + 4) || (with_fact && i >= 46 && i < 50)) continue;
        check(after[i] == (i < before.size() ? before[i] : 0));
    }
    return 0;
}
