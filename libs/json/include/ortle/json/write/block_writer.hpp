#pragma once
// A compact writer for long texts: the same calls and the same bytes as CompactWriter, made
// for answers of megabytes. Bytes go into a block of its own and reach the text a block at a
// time, so that each call costs a few stores instead of a string's length and capacity checks
// per character; a container's comma is one flag, not a list of open containers; plain strings
// are copied whole. Records use it through their descriptions like any writer:
//
//   std::string text = json::write_compact_long(view, 2 << 20);  // room guessed up front
//
// The text is complete once the writer is flushed or destroyed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ortle/json/record/codec.hpp"
#include "ortle/json/write/number_chars.hpp"
#include "ortle/json/write/pieces.hpp"

namespace ortle::json {

namespace detail {
// The bytes a string holds as they are (all but the quote, the backslash and U+0000–U+001F).
struct PlainBytes {
    bool plain[256] = {};
    constexpr PlainBytes() {
        for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](unsigned char c) const { return plain[c]; }
};
inline constexpr PlainBytes kPlainBytes{};

// Whether any of the eight bytes of a word needs an escape: the classic tests for a zero byte
// find a byte below 0x20, a quote or a backslash.
[[gnu::always_inline]] inline bool word_needs_escape(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t control = (w - 0x20 * kOnes) & ~w & kHigh;
    const std::uint64_t q = w ^ (0x22 * kOnes);
    const std::uint64_t quote = (q - kOnes) & ~q & kHigh;
    const std::uint64_t b = w ^ (0x5C * kOnes);
    const std::uint64_t backslash = (b - kOnes) & ~b & kHigh;
    return (control | quote | backslash) != 0;
}
}  // namespace detail

class BlockWriter {
public:
    static constexpr bool builds_value = false;

    explicit BlockWriter(std::string& out) : out_(out), block_(new char[kBlock]), at_(block_.get()) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter() { flush(); }

    void null() { value_start(); put("null", 4); }
    void boolean(bool b) {
        value_start();
        if (b) put("true", 4);
        else put("false", 5);
    }
    void u64(std::uint64_t x) {
        value_start();
        room(kNumberRoom);
        at_ = u64_chars(at_, x);
    }
    void i64(std::int64_t x) {
        value_start();
        room(kNumberRoom);
        at_ = i64_chars(at_, x);
    }
    void f64(double x) {
        value_start();
        room(kNumberRoom);
        at_ = f64_chars(at_, x);
    }
    void f32(float x) {
        value_start();
        room(kNumberRoom);
        at_ = f32_chars(at_, x);
    }
    void string(std::string_view s) {
        value_start();
        quoted(s);
    }

    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void key(std::string_view k) {
        if (comma_) put(',');
        quoted(k);
        put(':');
        comma_ = false;
    }

    // A value whose compact text was written before, copied where the next value goes.
    void written(const PiecedText::Piece& text) {
        value_start();
        if (text) put(text->data(), text->size());
        else put("null", 4);
    }

    // Hands what the block holds to the text.
    void flush() {
        out_.append(block_.get(), static_cast<std::size_t>(at_ - block_.get()));
        at_ = block_.get();
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;
    static constexpr std::size_t kShort = 32;  // a short string: checked as it is copied

    // The comma before a value but the first of its container; none at the top level.
    [[gnu::always_inline]] void value_start() {
        if (comma_) put(',');
        comma_ = depth_ != 0;
    }
    [[gnu::always_inline]] void open(char c) {
        value_start();
        put(c);
        ++depth_;
        comma_ = false;
    }
    [[gnu::always_inline]] void close(char c) {
        put(c);
        --depth_;
        comma_ = depth_ != 0;
    }

    // Makes room for n more bytes in the block (n is at most a quarter of the block).
    [[gnu::always_inline]] void room(std::size_t n) {
        if (static_cast<std::size_t>(block_.get() + kBlock - at_) < n) flush();
    }
    [[gnu::always_inline]] void put(char c) {
        room(1);
        *at_++ = c;
    }
    [[gnu::always_inline]] void put(const char* bytes, std::size_t n) {
        if (n > kBlock / 4) {
            flush();
            out_.append(bytes, n);
            return;
        }
        room(n);
        std::memcpy(at_, bytes, n);
        at_ += n;
    }
    // A string between quotes; one with something to escape, or a long one, goes the slow way.
    // Strings here are mostly keys and short names: a short one is checked and copied in one pass,
    // eight bytes at a time; a longer one is checked, then copied whole.
    [[gnu::always_inline]] void quoted(std::string_view s) {
        const std::size_t n = s.size();
        const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
        if (n <= kShort) {
            room(kShort + 2);
            char* o = at_ + 1;
            bool plain = true;
            if (n >= 8) {
                // Whole words, the last one overlapping the one before when the length is not
                // a multiple of eight; each is checked and stored as it was read.
                std::uint64_t w;
                std::size_t i = 0;
                for (; i + 8 <= n; i += 8) {
                    std::memcpy(&w, s.data() + i, 8);
                    plain &= !detail::word_needs_escape(w);
                    std::memcpy(o + i, &w, 8);
                }
                if (i < n) {
                    std::memcpy(&w, s.data() + n - 8, 8);
                    plain &= !detail::word_needs_escape(w);
                    std::memcpy(o + n - 8, &w, 8);
                }
            } else {
                for (std::size_t i = 0; i < n; ++i) {
                    plain &= detail::kPlainBytes[bytes[i]];
                    o[i] = static_cast<char>(bytes[i]);
                }
            }
            if (plain) {
                at_[0] = '"';
                o[n] = '"';
                at_ = o + n + 1;
                return;
            }
        } else if (n <= kBlock / 4) {
            std::size_t i = 0;
            while (i < n && detail::kPlainBytes[bytes[i]]) ++i;
            if (i == n) {
                room(n + 2);
                *at_ = '"';
                std::memcpy(at_ + 1, s.data(), n);
                at_[n + 1] = '"';
                at_ += n + 2;
                return;
            }
        }
        quoted_slowly(s);
    }
    void quoted_slowly(std::string_view s);

    std::string& out_;
    std::unique_ptr<char[]> block_;
    char* at_;
    std::size_t depth_ = 0;
    bool comma_ = false;
};

// The compact text of v (the bytes json::write_compact gives), written through a BlockWriter into
// a text with `room` bytes reserved.
template <class T>
std::string write_compact_long(const T& v, std::size_t room = 0) {
    std::string out;
    out.reserve(room);
    {
        BlockWriter w(out);
        Codec<T>::write(w, v);
    }
    return out;
}

}  // namespace ortle::json
