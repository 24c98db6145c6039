/*
 * Reads the basic fields of a Guitar Pro 5 file in file order and turns any read past the end into
 * an error sentence with the byte position. The text readers differ in how they find the body's
 * size and the text's length, then share take_text, which consumes the whole body so that the
 * cursor lands on the next field. Sizes and counts taken from the file are checked against limits
 * before they are used.
 */
#include <algorithm>

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gp5.hpp"

namespace ortle::core {

using base::fail;
using base::Result;

base::Unexpected<std::string> Gp5Cursor::ends_early() const {
    return fail(base::fill(
        "The file ends early (at byte {}): it may be damaged or a version this reader doesn't know.", position()));
}

// Takes a `field`-byte text body at the cursor and keeps its first `count` bytes (count <= field)
// as the text. Bytes are ISO 8859-1 characters; trailing NULs are not part of the text.
Result<std::string> Gp5Cursor::take_text(std::size_t count, std::size_t field) {
    const auto body = bytes_.take(field);
    if (!body) return ends_early();
    std::size_t end = count;
    while (end > 0 && (*body)[end - 1] == 0) --end;
    std::string text;
    text.reserve(end);
    for (std::size_t i = 0; i < end; ++i) base::append_utf8(text, (*body)[i]);
    return text;
}

Result<std::uint8_t> Gp5Cursor::read_byte() {
    const auto value = bytes_.u8();
    if (!value) return ends_early();
    return *value;
}

Result<std::int16_t> Gp5Cursor::read_short() {
    const auto value = bytes_.le<std::int16_t>();
    if (!value) return ends_early();
    return *value;
}

Result<std::int32_t> Gp5Cursor::read_int() {
    const auto value = bytes_.le<std::int32_t>();
    if (!value) return ends_early();
    return *value;
}

Result<void> Gp5Cursor::skip(std::size_t n) {
    if (!bytes_.skip(n)) return ends_early();
    return {};
}

Result<std::string> Gp5Cursor::read_fixed_text(std::size_t n) {
    ORTLE_TAKE(length, read_byte());
    // The length byte may claim more than the field holds, so it is cut to n; the field takes n
    // bytes either way.
    return take_text(std::min<std::size_t>(length, n), n);
}

Result<std::string> Gp5Cursor::read_int_byte_text() {
    const std::size_t at = position();
    ORTLE_TAKE(size, read_int());
    // The size includes the length byte, so 6 means a body of 5. A size of 0 wraps to 4294967295
    // and is refused by the same test as an oversized one.
    const auto body = static_cast<std::uint32_t>(size) - 1u;
    if (body >= static_cast<std::uint32_t>(kGp5MaxIntByteText)) {
        return fail(base::fill("A text field at byte {} has an impossible size ({}).", at, size));
    }
    ORTLE_TAKE(length, read_byte());
    return take_text(std::min<std::size_t>(length, body), body);
}

Result<std::string> Gp5Cursor::read_int_text() {
    const std::size_t at = position();
    ORTLE_TAKE(size, read_int());
    const auto body = static_cast<std::uint32_t>(size);
    // Here the size is the text's alone, so 0 is a valid empty text, and a negative size turns
    // into a huge number and is refused.
    if (body > static_cast<std::uint32_t>(kGp5MaxIntText)) {
        return fail(base::fill("A text field at byte {} has an impossible size ({}).", at, size));
    }
    return take_text(body, body);
}

Result<Gp5Bend> Gp5Cursor::read_bend() {
    ORTLE_TAKE(type, read_byte());
    ORTLE_TAKE(value, read_int());
    ORTLE_TAKE(count, read_int());
    if (static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(kGp5MaxBendPoints)) {
        return fail(base::fill("A bend at byte {} has {} points.", position(), count));
    }
    // Each point takes 9 bytes; they are passed over, and only the bend's type and value are kept.
    ORTLE_TRY(skip(static_cast<std::size_t>(count) * 9));
    return Gp5Bend{type, value};
}

}  // namespace ortle::core
