#include <algorithm>

#include "ortle/base/format.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gp5.hpp"

namespace ortle::core {

using base::fail;
using base::Result;

base::Result<void> Gp5Cursor::need(std::size_t n) const {
    if (n > remaining()) {
        return fail(base::fill(
            "The file ends early (at byte {}): it may be damaged or a version this reader doesn't know.", pos_));
    }
    return {};
}

// Takes `count` bytes of a `field`-byte text body at the cursor (count <= field, both already
// checked to fit) and moves past the whole field. Bytes are ISO 8859-1 characters; trailing NULs
// are not part of the text.
std::string Gp5Cursor::take_text(std::size_t count, std::size_t field) {
    std::size_t end = count;
    while (end > 0 && bytes_[pos_ + end - 1] == 0) --end;
    std::string text;
    text.reserve(end);
    for (std::size_t i = 0; i < end; ++i) base::append_utf8(text, bytes_[pos_ + i]);
    pos_ += field;
    return text;
}

Result<std::uint8_t> Gp5Cursor::read_byte() {
    if (auto ok = need(1); !ok) return fail(std::move(ok).error());
    return bytes_[pos_++];
}

Result<std::int16_t> Gp5Cursor::read_short() {
    if (auto ok = need(2); !ok) return fail(std::move(ok).error());
    const auto value = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return static_cast<std::int16_t>(value);
}

Result<std::int32_t> Gp5Cursor::read_int() {
    if (auto ok = need(4); !ok) return fail(std::move(ok).error());
    const std::uint32_t value = std::uint32_t{bytes_[pos_]} | (std::uint32_t{bytes_[pos_ + 1]} << 8) |
                                (std::uint32_t{bytes_[pos_ + 2]} << 16) | (std::uint32_t{bytes_[pos_ + 3]} << 24);
    pos_ += 4;
    return static_cast<std::int32_t>(value);
}

Result<void> Gp5Cursor::skip(std::size_t n) {
    if (auto ok = need(n); !ok) return ok;
    pos_ += n;
    return {};
}

Result<std::string> Gp5Cursor::read_fixed_text(std::size_t n) {
    auto length = read_byte();
    if (!length) return fail(std::move(length).error());
    if (auto ok = need(n); !ok) return fail(std::move(ok).error());
    return take_text(std::min<std::size_t>(*length, n), n);
}

Result<std::string> Gp5Cursor::read_int_byte_text() {
    const std::size_t at = pos_;
    auto size = read_int();
    if (!size) return fail(std::move(size).error());
    const auto body = static_cast<std::uint32_t>(*size) - 1u;
    if (body >= static_cast<std::uint32_t>(kGp5MaxIntByteText)) {
        return fail(base::fill("A text field at byte {} has an impossible size ({}).", at, *size));
    }
    auto length = read_byte();
    if (!length) return fail(std::move(length).error());
    if (auto ok = need(body); !ok) return fail(std::move(ok).error());
    return take_text(std::min<std::size_t>(*length, body), body);
}

Result<std::string> Gp5Cursor::read_int_text() {
    const std::size_t at = pos_;
    auto size = read_int();
    if (!size) return fail(std::move(size).error());
    const auto body = static_cast<std::uint32_t>(*size);
    if (body > static_cast<std::uint32_t>(kGp5MaxIntText)) {
        return fail(base::fill("A text field at byte {} has an impossible size ({}).", at, *size));
    }
    if (auto ok = need(body); !ok) return fail(std::move(ok).error());
    return take_text(body, body);
}

Result<Gp5Bend> Gp5Cursor::read_bend() {
    Gp5Bend bend;
    auto type = read_byte();
    if (!type) return fail(std::move(type).error());
    auto value = read_int();
    if (!value) return fail(std::move(value).error());
    auto count = read_int();
    if (!count) return fail(std::move(count).error());
    if (static_cast<std::uint32_t>(*count) > static_cast<std::uint32_t>(kGp5MaxBendPoints)) {
        return fail(base::fill("A bend at byte {} has {} points.", pos_, *count));
    }
    if (auto ok = skip(static_cast<std::size_t>(*count) * 9); !ok) return fail(std::move(ok).error());
    bend.type = *type;
    bend.value = *value;
    return bend;
}

}  // namespace ortle::core
