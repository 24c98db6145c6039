/*
 * Writes the entries into a growable libzip memory buffer, closes the archive, then reads the
 * finished bytes back from that buffer.
 */
#include "zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace ortle::core::testing {

std::vector<std::uint8_t> build_zip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip buffer");
    // The archive takes over one reference to the buffer and drops it on closing; this extra one
    // keeps the buffer alive for reading.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip open");
    for (const ZipEntry& entry : entries) {
        // The last argument 0 leaves the memory with the caller, so the entries must outlive
        // zip_close, which reads them.
        zip_source_t* content = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error("zip add");
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is written at this point, so the buffer's size is asked for afterwards.
    if (zip_close(archive) != 0) throw std::runtime_error("zip close");

    std::vector<std::uint8_t> bytes;
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) throw std::runtime_error("zip read");
    bytes.resize(stat.size);
    if (zip_source_read(buffer, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size()))
        throw std::runtime_error("zip read");
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

}  // namespace ortle::core::testing
