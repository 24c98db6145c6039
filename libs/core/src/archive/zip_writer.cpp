// Zip archives written entry by entry over zlib's raw DEFLATE, through a safe temporary file.

#include "ortle/core/archive/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::core {

namespace {

constexpr std::uint16_t kVersion = 45;  // ZIP64
constexpr std::uint16_t kDeflate = 8;
// The DOS date packs the year since 1980, the month and the day as 7, 4 and 5 bits, so year 0,
// month 1, day 1 is (1 << 5) | 1 = 0x0021. A fixed stamp keeps the clock out of the archive's
// bytes.
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kUtf8Flag = 1u << 11;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kBufferSize = 64 * 1024;

// Little-endian fields appended to a header.
class HeaderFields {
public:
    // Keeps only the low 16 bits of `v`; a caller must have checked that the value fits.
    void u16(std::uint32_t v) {
        out_.push_back(static_cast<std::uint8_t>(v));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // The low half goes first, so the signature 0x04034b50 lands in the file as the bytes 50 4b 03
    // 04.
    void u32(std::uint32_t v) {
        u16(v & 0xFFFFu);
        u16(v >> 16);
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    std::span<const std::uint8_t> span() const { return out_; }

private:
    std::vector<std::uint8_t> out_;
};

// The cast matters where `char` is signed: a byte of 0x80 or more would otherwise compare as
// negative and pass for ASCII.
bool is_ascii(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Everything the writer holds between calls. At most one entry is open, and it is the last of
// `entries`; its sizes and CRC grow as data passes through and reach its local header only in
// end_entry().
struct ZipWriter::State {
    // One entry written so far, for the central directory. A member type rather than a file-local
    // one: a field of the writer's state may not have a type of an anonymous namespace where this
    // file is compiled as part of a batch.
    struct Entry {
        std::string name;
        std::uint64_t offset = 0;  // of its local header
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
    };

    base::SafeFileWriter file;
    std::vector<Entry> entries;
    std::unordered_set<std::string> names;
    // True from the moment an entry's header is written until end_entry() starts to close it.
    bool open_entry = false;
    bool done = false;
    // Once this is non-empty, check() refuses further calls with the same sentence.
    std::string failure;  // the sentence that ended the writer
    // zlib's internal state points back at this struct, so it must stay at one address: the State
    // lives on the heap and can't be copied, and moving a ZipWriter moves just the pointer.
    z_stream zs{};
    // Set after deflateInit2 succeeds, so the destructor ends a stream only if there is one.
    bool zs_ready = false;
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kBufferSize);

    explicit State(base::SafeFileWriter f) : file(std::move(f)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (zs_ready) deflateEnd(&zs);
    }

    // Ends the writer for good: the sentence is kept for later calls and the temporary file is
    // discarded. Errors that leave the archive intact, such as a refused name, go through
    // base::fail instead.
    base::Result<void> fail(std::string sentence) {
        failure = sentence;
        file.discard();
        return base::fail(std::move(sentence));
    }
    base::Result<void> check() const {
        if (!failure.empty()) return base::fail(failure);
        if (done) return base::fail("The archive is already finished.");
        return {};
    }

    // Runs the compressor over `input` (empty with Z_FINISH to end the entry) and writes what it
    // gives.
    base::Result<void> pump(std::span<const std::uint8_t> input, int flush) {
        Entry& entry = entries.back();
        // zlib's input pointer isn't const by default, but deflate only reads through it.
        zs.next_in = const_cast<Bytef*>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
        for (;;) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&zs, flush);
            // Z_BUF_ERROR isn't a failure here. It comes back when the previous round filled `out`
            // exactly and nothing was left to give; that round produces 0 bytes and the loop then
            // ends.
            if (rc == Z_STREAM_ERROR) return fail("The archive could not be compressed.");
            const std::size_t produced = out.size() - zs.avail_out;
            if (produced > 0) {
                if (auto w = file.write({out.data(), produced}); !w) return fail(std::move(w).error());
                entry.compressed += produced;
            }
            // Without Z_FINISH, a full output buffer may mean more is waiting even when the input
            // is used up, so the loop ends only when there is space left over. With Z_FINISH, only
            // Z_STREAM_END says that the last block is out.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) break;
        }
        return {};
    }

    // Flushes the compressor, then goes back to fill in the CRC and sizes that weren't known when
    // the local header was written. Does nothing when no entry is open, so begin_entry() and
    // finish() can both call it freely.
    base::Result<void> end_entry() {
        if (!open_entry) return {};
        open_entry = false;
        if (auto r = pump({}, Z_FINISH); !r) return r;
        Entry& entry = entries.back();
        HeaderFields crc;
        crc.u32(entry.crc);
        // The CRC follows the signature (4 bytes) and five 16-bit fields, which puts it at byte 14
        // of the local header.
        if (auto w = file.write_at(entry.offset + 14, crc.span()); !w) return fail(std::move(w).error());
        HeaderFields sizes;
        sizes.u64(entry.uncompressed);
        sizes.u64(entry.compressed);
        // The 4 skips the extra field's id and length. For an entry at offset 0 named "a.txt", the
        // sizes start at 0 + 30 + 5 + 4 = 39. The uncompressed size comes first, as ZIP64 orders
        // them.
        const std::uint64_t extra_data = entry.offset + kLocalHeaderSize + entry.name.size() + 4;
        if (auto w = file.write_at(extra_data, sizes.span()); !w) return fail(std::move(w).error());
        return {};
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

base::Result<ZipWriter> ZipWriter::create(const std::filesystem::path& target) {
    ORTLE_TAKE(file, base::SafeFileWriter::open_unique(target));
    auto state = std::make_unique<State>(std::move(file));
    // Negative window bits make zlib produce raw DEFLATE without its own header and checksum,
    // which is the form a zip entry holds.
    if (deflateInit2(&state->zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        state->file.discard();
        return base::fail("The archive could not be compressed.");
    }
    state->zs_ready = true;
    return ZipWriter(std::move(state));
}

const std::filesystem::path& ZipWriter::temporary_path() const { return state_->file.temporary_path(); }

base::Result<void> ZipWriter::begin_entry(std::string_view name) {
    State& s = *state_;
    ORTLE_TRY(s.check());
    // The previous entry must be finished before the offset below is taken, since ending it still
    // writes compressed bytes. It is therefore closed even when the new name is then refused.
    ORTLE_TRY(s.end_entry());
    // The name's length is stored in 16 bits, and a trailing slash marks a directory in a zip.
    if (name.empty() || name.back() == '/' || name.size() > 0xFFFF)
        return base::fail(base::fill("\"{}\" can't be the name of an entry in an archive.", name));
    if (!s.names.emplace(name).second)
        return base::fail(base::fill("The archive already holds an entry named \"{}\".", name));
    // Each entry is a DEFLATE stream of its own; the reset reuses the compressor's memory for the
    // next one.
    if (deflateReset(&s.zs) != Z_OK) return s.fail("The archive could not be compressed.");

    State::Entry entry;
    entry.name = std::string(name);
    entry.offset = s.file.bytes_written();
    entry.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    HeaderFields header;
    header.u32(0x04034b50);
    header.u16(kVersion);
    header.u16(is_ascii(name) ? 0 : kUtf8Flag);
    header.u16(kDeflate);
    header.u16(kDosTime);
    header.u16(kDosDate);
    header.u32(0);  // CRC, patched at the end of the entry
    // All ones in the 32-bit size fields sends a reader to the ZIP64 extra field, so an entry may
    // pass 4 GiB without its size being known in advance.
    header.u32(kMax32);
    header.u32(kMax32);
    header.u16(static_cast<std::uint32_t>(name.size()));
    // The extra field's full length: 2 bytes of id, 2 of length and two 8-byte sizes. The length
    // written inside it counts only the 16 bytes of sizes.
    header.u16(20);
    header.text(name);
    header.u16(0x0001);  // ZIP64 extra: the sizes, patched at the end of the entry
    header.u16(16);
    header.u64(0);
    header.u64(0);
    if (auto w = s.file.write(header.span()); !w) return s.fail(std::move(w).error());
    s.entries.push_back(std::move(entry));
    s.open_entry = true;
    return {};
}

base::Result<void> ZipWriter::write(std::span<const std::uint8_t> bytes) {
    State& s = *state_;
    ORTLE_TRY(s.check());
    if (!s.open_entry) return base::fail("No entry of the archive is open.");
    State::Entry& entry = s.entries.back();
    // zlib counts in 32-bit pieces.
    while (!bytes.empty()) {
        // Pieces of at most 1 GiB fit zlib's 32-bit counts: 2.5 GiB goes through as 1, 1 and 0.5
        // GiB. The CRC runs over the uncompressed bytes and carries on from piece to piece.
        const auto piece = bytes.first(std::min<std::size_t>(bytes.size(), 1u << 30));
        entry.crc = static_cast<std::uint32_t>(crc32(entry.crc, piece.data(), static_cast<uInt>(piece.size())));
        entry.uncompressed += piece.size();
        ORTLE_TRY(s.pump(piece, Z_NO_FLUSH));
        bytes = bytes.subspan(piece.size());
    }
    return {};
}

// The entry stays open afterwards, so further write() calls add to it until the next begin_entry()
// or finish().
base::Result<void> ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes) {
    ORTLE_TRY(begin_entry(name));
    return write(bytes);
}

base::Result<void> ZipWriter::add_file(std::string_view name, const std::filesystem::path& source) {
    // The source is opened before the entry begins, so a file that can't be opened leaves the
    // archive as it was.
    std::ifstream in(source, std::ios::binary);
    if (!in) return base::fail(base::os_error_text(errno));
    return add_stream(name, in, source.string());
}

base::Result<void> ZipWriter::add_stream(std::string_view name, std::istream& in, std::string_view source_label) {
    ORTLE_TRY(begin_entry(name));
    std::vector<std::uint8_t> buffer(kBufferSize);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the stream's fail bit, yet its bytes are
        // in the buffer; gcount() tells how many.
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0)
            if (auto w = write({buffer.data(), got}); !w) return w;
    }
    // Reaching the end isn't an error, but a broken read leaves a partial entry already written,
    // so the whole writer fails.
    if (in.bad()) return state_->fail(base::fill("Could not read {}.", source_label));
    return {};
}

// Closes the last entry, then writes the central directory, the ZIP64 end record, its locator and
// the classic end record, in that order, since each needs offsets or sizes from what precedes it.
// The target is committed last.
base::Result<void> ZipWriter::finish() {
    State& s = *state_;
    ORTLE_TRY(s.check());
    ORTLE_TRY(s.end_entry());

    const std::uint64_t directory_offset = s.file.bytes_written();
    for (const State::Entry& entry : s.entries) {
        // An offset equal to kMax32 counts as far too, because that value is itself the marker for
        // "see the ZIP64 field".
        const bool far = entry.offset >= kMax32;
        HeaderFields header;
        header.u32(0x02014b50);
        header.u16(kVersion);  // made by: MS-DOS host, so no attributes are implied
        header.u16(kVersion);
        header.u16(is_ascii(entry.name) ? 0 : kUtf8Flag);
        header.u16(kDeflate);
        header.u16(kDosTime);
        header.u16(kDosDate);
        header.u32(entry.crc);
        header.u32(kMax32);
        header.u32(kMax32);
        header.u16(static_cast<std::uint32_t>(entry.name.size()));
        // A far entry's extra field also holds its 8-byte offset: 4 + 24 = 28 bytes instead of 4 +
        // 16 = 20.
        header.u16(far ? 28 : 20);
        header.u16(0);  // comment
        header.u16(0);  // disk
        header.u16(0);  // internal attributes
        header.u32(0);  // external attributes
        header.u32(far ? kMax32 : static_cast<std::uint32_t>(entry.offset));
        header.text(entry.name);
        header.u16(0x0001);
        header.u16(far ? 24 : 16);
        header.u64(entry.uncompressed);
        header.u64(entry.compressed);
        if (far) header.u64(entry.offset);
        if (auto w = s.file.write(header.span()); !w) return s.fail(std::move(w).error());
    }
    const std::uint64_t zip64_end_offset = s.file.bytes_written();
    const std::uint64_t directory_size = zip64_end_offset - directory_offset;
    const std::uint64_t count = s.entries.size();

    HeaderFields end;
    end.u32(0x06064b50);  // ZIP64 end of central directory
    // The record's size leaves out its own signature and this field: 2 + 2 + 4 + 4 + 4 × 8 = 44.
    end.u64(44);
    end.u16(kVersion);
    end.u16(kVersion);
    end.u32(0);
    end.u32(0);
    end.u64(count);
    end.u64(count);
    end.u64(directory_size);
    end.u64(directory_offset);
    end.u32(0x07064b50);  // its locator
    end.u32(0);
    end.u64(zip64_end_offset);
    end.u32(1);
    end.u32(0x06054b50);  // end of central directory
    end.u16(0);
    end.u16(0);
    // Values too big for the classic record are capped at all ones, which points readers to the
    // ZIP64 record: 70,000 entries are written here as 65,535.
    end.u16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    end.u16(static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFF)));
    end.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_size, kMax32)));
    end.u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(directory_offset, kMax32)));
    end.u16(0);
    if (auto w = s.file.write(end.span()); !w) return s.fail(std::move(w).error());
    if (auto c = s.file.commit(); !c) return s.fail(std::move(c).error());
    s.done = true;
    return {};
}

}  // namespace ortle::core
