#include "ortle/core/gp/gpx.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "gp/magic.hpp"
#include "ortle/base/byte_cursor.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"

namespace ortle::core {
namespace {

using base::fail;
using base::Result;
using Bytes = std::span<const std::uint8_t>;

constexpr const char* kNotGpx = "This isn't a Guitar Pro 6 file.";
constexpr const char* kTooShort = "The .gpx file is too short.";
constexpr const char* kTooLarge = "The .gpx file says it unpacks to {} bytes.";
constexpr const char* kRefersBack = "The .gpx data refers back past its start; it may be damaged.";
constexpr const char* kUnreadable = "The .gpx container isn't readable.";
constexpr const char* kSectorTwice = "The .gpx container lists one sector twice in a file; it may be damaged.";
constexpr const char* kNoScore = "This .gpx file has no score in it.";
constexpr const char* kNotText = "The score in this .gpx file isn't text.";

constexpr std::size_t kSectorSize = 4096;
constexpr std::size_t kEntryNameOffset = 4;
constexpr std::size_t kEntryNameMax = 127;
constexpr std::size_t kEntrySizeOffset = 140;
constexpr std::size_t kEntrySectorsOffset = 148;
constexpr std::int32_t kEntryTypeFile = 2;

// The most bytes one token of the stream can give: a back-reference of the widest word (4 bits of
// size, 15 bits of offset and 15 of length, 35 bits in all) copies up to 32,767 bytes.
constexpr std::uint64_t kMostBytesPerToken = 32767;
constexpr std::uint64_t kFewestBitsPerLongToken = 1 + 4 + 15 + 15;

using gp_detail::starts_with_magic;

// Reads the compressed stream bit by bit, most significant bit of each byte first. Every read
// says when the stream ran out, so a token cut short is noticed before it is used.
class MsbBitReader {
public:
    explicit MsbBitReader(Bytes stream) : stream_(stream), end_(std::uint64_t{stream.size()} * 8) {}

    bool at_end() const { return pos_ >= end_; }

    // `count` bits, the first read being the most significant.
    std::optional<std::uint32_t> msb_first(unsigned count) {
        if (end_ - pos_ < count) return finish();
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value = (value << 1) | next();
        return value;
    }

    // `count` bits, the first read being the least significant.
    std::optional<std::uint32_t> lsb_first(unsigned count) {
        if (end_ - pos_ < count) return finish();
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i) value |= next() << i;
        return value;
    }

private:
    std::uint32_t next() {
        const std::uint32_t bit = (stream_[static_cast<std::size_t>(pos_ / 8)] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return bit;
    }

    // A token cut by the end of the stream: nothing more is read.
    std::optional<std::uint32_t> finish() {
        pos_ = end_;
        return std::nullopt;
    }

    Bytes stream_;
    std::uint64_t end_;
    std::uint64_t pos_ = 0;
};

}  // namespace

Result<std::vector<std::uint8_t>> bcfz_decompress(Bytes bytes) {
    base::ByteCursor cursor(bytes);
    const auto size = cursor.skip(4) ? cursor.le<std::uint32_t>() : std::nullopt;
    if (!size) return fail(kTooShort);
    const std::uint32_t declared = *size;
    if (declared > kGpxMaxUnpackedSize) return fail(base::fill(kTooLarge, declared));

    // Never grows past the declared size, so back-references may copy from the buffer in place.
    // The room taken is the declared size or, when that is less, the most the stream can give
    // (every token gives at most 32,767 bytes for each 35 bits, shorter ones far less): a short
    // file that declares 64 MiB takes no more than its bits can fill.
    const Bytes stream = cursor.rest();
    const std::uint64_t most = (std::uint64_t{stream.size()} * 8 / kFewestBitsPerLongToken + 1) * kMostBytesPerToken;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declared, most)));
    MsbBitReader bits(stream);
    while (out.size() < declared && !bits.at_end()) {
        const auto flag = bits.msb_first(1);
        if (!flag) break;
        if (*flag == 0) {
            const auto count = bits.lsb_first(2);
            if (!count) break;
            for (std::uint32_t i = 0; i < *count; ++i) {
                const auto byte = bits.msb_first(8);
                if (!byte) break;
                if (out.size() < declared) out.push_back(static_cast<std::uint8_t>(*byte));
            }
        } else {
            const auto word = bits.msb_first(4);
            if (!word) break;
            const auto offset = bits.lsb_first(*word);
            if (!offset) break;
            const auto length = bits.lsb_first(*word);
            if (!length) break;
            if (*offset == 0 || *offset > out.size()) return fail(kRefersBack);
            const std::size_t from = out.size() - *offset;
            const std::size_t count = std::min<std::size_t>(*length, declared - out.size());
            // Byte by byte: a length above the offset repeats what this token has just copied.
            for (std::size_t i = 0; i < count; ++i) out.push_back(out[from + i]);
        }
    }
    return out;
}

Result<std::optional<std::vector<std::uint8_t>>> bcfs_read_file(Bytes image, std::string_view name) {
    if (!starts_with_magic(image, "BCFS")) return fail(kUnreadable);
    const Bytes body = image.subspan(4);
    const std::size_t length = body.size();

    // The loop's bound keeps each entry's fields up to its sector list inside the body, so the
    // reads of its type, name and size all fit.
    for (std::size_t o = kSectorSize; o + kEntrySectorsOffset <= length; o += kSectorSize) {
        if (base::ByteCursor(body, o).le<std::int32_t>() != kEntryTypeFile) continue;
        const std::string_view field = *base::ByteCursor(body, o + kEntryNameOffset).chars(kEntryNameMax);
        if (field.substr(0, field.find('\0')) != name) continue;

        // Sectors are gathered only until the file size is reached, since the content is cut to
        // it; each number read either ends the list or adds at least one byte, so the walk is
        // bounded by the file size and by the body. A file holds each sector once, so a sector
        // listed again is a damaged (or hostile) list, refused before it repeats its bytes: the
        // content is never longer than the body, and the room for it is taken once.
        const std::int32_t declared = *base::ByteCursor(body, o + kEntrySizeOffset).le<std::int32_t>();
        const std::size_t file_size = static_cast<std::size_t>(std::max<std::int32_t>(declared, 0));
        const std::size_t sector_count = (length + kSectorSize - 1) / kSectorSize;
        std::vector<bool> taken(sector_count);
        std::vector<std::uint8_t> content;
        content.reserve(std::min(file_size, length));
        base::ByteCursor sectors(body, o + kEntrySectorsOffset);
        while (content.size() < file_size) {
            const auto sector = sectors.le<std::int32_t>();
            if (!sector || *sector <= 0) break;
            const auto index = static_cast<std::uint32_t>(*sector);
            const std::uint64_t start = std::uint64_t{index} * kSectorSize;
            if (start >= length) break;
            if (taken[index]) return fail(kSectorTwice);
            taken[index] = true;
            const std::size_t available = std::min<std::size_t>(kSectorSize, length - static_cast<std::size_t>(start));
            const std::size_t take = std::min(available, file_size - content.size());
            if (content.size() + take > kGpxMaxUnpackedSize) return fail(kUnreadable);
            const Bytes piece = body.subspan(static_cast<std::size_t>(start), take);
            content.insert(content.end(), piece.begin(), piece.end());
        }
        return std::optional<std::vector<std::uint8_t>>(std::move(content));
    }
    return std::optional<std::vector<std::uint8_t>>();
}

Result<std::string> unpack_gpx(Bytes bytes) {
    std::vector<std::uint8_t> unpacked;
    Bytes image = bytes;
    if (starts_with_magic(bytes, "BCFZ")) {
        ORTLE_TAKE(content, bcfz_decompress(bytes));
        unpacked = std::move(content);
        image = unpacked;
    } else if (!starts_with_magic(bytes, "BCFS")) {
        return fail(kNotGpx);
    }

    ORTLE_TAKE(score, bcfs_read_file(image, "score.gpif"));
    // The unpacked container is let go before the score's text is copied out, so that no more
    // than two of the three are held at once.
    std::vector<std::uint8_t>().swap(unpacked);
    if (!score) return fail(kNoScore);

    std::string_view text(reinterpret_cast<const char*>(score->data()), score->size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!base::is_valid_utf8(text)) return fail(kNotText);
    return std::string(text);
}

}  // namespace ortle::core
