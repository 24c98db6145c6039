/*
 * Feeds zip entries to libzip through a source callback that makes the bytes of head, repeated
 * piece and tail on demand. write_repeated_zip gives each entry a small heap state that points
 * back into the caller's vector, and libzip pulls the data only inside zip_close. The entries must
 * therefore stay in place and unchanged until that call returns. Once a source exists it owns its
 * state, which the callback deletes on ZIP_SOURCE_FREE.
 */
#include "repeated_zip.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ortle::project::testing {

namespace {

// The state of one entry's source: how far into head, pieces and tail the writer has read.
struct RepeatedSource {
    const RepeatedEntry* entry = nullptr;
    std::uint64_t at = 0;  // bytes given so far

    std::uint64_t size() const {
        return entry->head.size() + entry->piece.size() * entry->count + entry->tail.size();
    }

    // Copies up to `n` bytes of `text` from `offset` on; the count copied.
    static std::uint64_t copy_from(const std::string& text, std::uint64_t offset, char* out, std::uint64_t n) {
        const std::uint64_t k = std::min<std::uint64_t>(n, text.size() - offset);
        std::memcpy(out, text.data() + offset, static_cast<std::size_t>(k));
        return k;
    }

    // Each pass copies from the part that holds position i and may stop at that part's end, so the
    // loop carries on in the next one. With head "ab", piece "xyz" twice and tail "!", reading 5
    // bytes from position 1 gives "b", "xyz" and "x".
    std::uint64_t read(char* out, std::uint64_t n) {
        const std::uint64_t left = size() - at;
        if (n > left) n = left;
        const RepeatedEntry& e = *entry;
        const std::uint64_t pieces = e.piece.size() * e.count;
        std::uint64_t k = 0;
        while (k < n) {
            const std::uint64_t i = at + k;
            // An empty piece makes `pieces` 0, so the middle branch is not entered and its modulo
            // never divides by zero.
            if (i < e.head.size()) {
                k += copy_from(e.head, i, out + k, n - k);
            } else if (i - e.head.size() < pieces) {
                const std::uint64_t in_pieces = i - e.head.size();
                const std::uint64_t run = std::min(n - k, pieces - in_pieces);
                // A one-byte piece fills the whole run at once; copy_from would need a pass for
                // each byte.
                if (e.piece.size() == 1) {
                    std::memset(out + k, e.piece[0], static_cast<std::size_t>(run));
                    k += run;
                } else {
                    k += copy_from(e.piece, in_pieces % e.piece.size(), out + k, run);
                }
            } else {
                k += copy_from(e.tail, i - e.head.size() - pieces, out + k, n - k);
            }
        }
        at += n;
        return n;
    }
};

zip_int64_t repeated_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<RepeatedSource*>(state);
    switch (command) {
        // Rewinding here lets the source be opened and read again from its first byte.
        case ZIP_SOURCE_OPEN: source->at = 0; return 0;
        case ZIP_SOURCE_READ: return static_cast<zip_int64_t>(source->read(static_cast<char*>(data), length));
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = source->size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_FREE: delete source; return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
    }
}

}  // namespace

RepeatedEntry plain_entry(std::string name, std::string content) {
    return RepeatedEntry{std::move(name), std::move(content), {}, 0, {}, false};
}

bool write_repeated_zip(const std::filesystem::path& path, const std::vector<RepeatedEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return false;
    for (const RepeatedEntry& entry : entries) {
        auto* state = new RepeatedSource{&entry, 0};
        zip_source_t* source = zip_source_function(archive, repeated_callback, state);
        if (!source) {
            // No source took the state over, so it is deleted here.
            delete state;
            zip_discard(archive);
            return false;
        }
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A failed add leaves the source with the caller; freeing it also deletes the state
            // through the callback. After a successful add the archive owns the source, and
            // zip_discard is enough.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, entry.stored ? 0 : 1) != 0) {
            zip_discard(archive);
            return false;
        }
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace ortle::project::testing
