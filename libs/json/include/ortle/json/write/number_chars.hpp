#pragma once
// Numbers laid out as ortle/json/write/format.hpp spells them, written at a pointer instead of
// appended to a string (for writers that fill a block of their own).

#include <cstddef>
#include <cstdint>

namespace ortle::json {

// Each writes at `out`, which has room for kNumberRoom bytes (more than the longest text: the
// digits are copied in blocks of a fixed size), and returns the end of what it wrote; a float
// that is not finite is null.
inline constexpr std::size_t kNumberRoom = 128;
char* f64_chars(char* out, double x);
char* f32_chars(char* out, float x);
char* u64_chars(char* out, std::uint64_t x);
char* i64_chars(char* out, std::int64_t x);

}  // namespace ortle::json
