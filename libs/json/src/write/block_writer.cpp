/*
 * Hands a string to append_string for quoting and escaping.
 */
#include "ortle/json/write/block_writer.hpp"

#include "ortle/json/write/format.hpp"

namespace ortle::json {

void BlockWriter::quoted_slowly(std::string_view s) {
    // Pending text must precede the string in out_.
    flush();
    append_string(out_, s);
}

}  // namespace ortle::json
