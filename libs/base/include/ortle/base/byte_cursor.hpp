#pragma once
// A read position over outside bytes that checks every length before it reads:
//   base::ByteCursor cursor(bytes);
//   const auto id = cursor.chars(4);                 // "MThd", or nothing when fewer bytes remain
//   const auto length = cursor.be<std::uint32_t>();  // big-endian; le<T>() reads little-endian
//   if (id != "MThd" || !length) return base::fail("Not a MIDI file.");
//   const auto body = cursor.take(std::min<std::size_t>(*length, cursor.remaining()));
// A read that does not fit gives nothing and leaves the position where it was, so each reader
// names the failure in its own words (position() says where it happened). Compare a count read
// from the bytes with remaining() before sizing anything from it. ORTLE_TAKE and ORTLE_TRY
// (try.hpp) pass a reader's sentence up. A cursor only views the bytes: they must outlive it.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace ortle::base {

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

class ByteCursor {
public:
    // Reads `bytes` from `position` on (a position past the end is taken as the end).
    explicit ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position = 0) noexcept
        : begin_(bytes.data()), at_(begin_ + (position <= bytes.size() ? position : bytes.size())),
          end_(begin_ + bytes.size()) {}

    std::size_t position() const noexcept { return static_cast<std::size_t>(at_ - begin_); }
    std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - begin_); }
    std::size_t remaining() const noexcept { return static_cast<std::size_t>(end_ - at_); }
    // The bytes not read yet (without moving).
    std::span<const std::uint8_t> rest() const noexcept { return {at_, remaining()}; }

    // The next byte without moving; nothing at the end.
    [[nodiscard]] std::optional<std::uint8_t> peek() const noexcept {
        if (at_ != end_) [[likely]] return *at_;
        return std::nullopt;
    }

    // One byte; nothing (and no move) at the end.
    [[nodiscard]] std::optional<std::uint8_t> u8() noexcept {
        if (at_ != end_) [[likely]] return *at_++;
        return std::nullopt;
    }

    // A little-endian (le) or big-endian (be) integer of sizeof(T) bytes, signed ones in two's
    // complement; nothing (and no move) when fewer bytes remain.
    template <std::integral T>
    [[nodiscard]] std::optional<T> le() noexcept {
        return word<T, std::endian::little>();
    }
    template <std::integral T>
    [[nodiscard]] std::optional<T> be() noexcept {
        return word<T, std::endian::big>();
    }

    // The next n bytes, moving past them; nothing (and no move) when fewer remain.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> take(std::size_t n) noexcept {
        if (n <= remaining()) [[likely]] {
            const std::span<const std::uint8_t> part(at_, n);
            at_ += n;
            return part;
        }
        return std::nullopt;
    }

    // The next n bytes as characters (a tag such as "RIFF"), moving past them; nothing (and no
    // move) when fewer remain.
    [[nodiscard]] std::optional<std::string_view> chars(std::size_t n) noexcept {
        if (n <= remaining()) [[likely]] {
            const std::string_view part(reinterpret_cast<const char*>(at_), n);
            at_ += n;
            return part;
        }
        return std::nullopt;
    }

    // Moves past n bytes; false (and no move) when fewer remain.
    [[nodiscard]] bool skip(std::size_t n) noexcept {
        if (n > remaining()) return false;
        at_ += n;
        return true;
    }

private:
    template <class T, std::endian Order>
    std::optional<T> word() noexcept {
        using U = std::make_unsigned_t<T>;
        if (remaining() < sizeof(U)) return std::nullopt;
        U value;
        std::memcpy(&value, at_, sizeof(U));
        at_ += sizeof(U);
        if constexpr (sizeof(U) > 1 && Order != std::endian::native) value = swapped(value);
        return static_cast<T>(value);
    }

    template <class U>
    static U swapped(U value) noexcept {
        if constexpr (sizeof(U) == 2) return __builtin_bswap16(value);
        if constexpr (sizeof(U) == 4) return __builtin_bswap32(value);
        if constexpr (sizeof(U) == 8) return __builtin_bswap64(value);
    }

    const std::uint8_t* begin_;
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

}  // namespace ortle::base
