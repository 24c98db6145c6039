/*
 * Turns plain text into a quoted JSON string, the form in which a failure sentence reaches the
 * sink.
 */
#include "dispatch/invocation.hpp"

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

std::string json_string(std::string_view text) {
    std::string out;
    json::CompactWriter w(out);
    w.string(text);
    return out;
}

void Reply::fail_sentence(std::string_view sentence) { fail(json_string(sentence)); }

}  // namespace ortle::desktop
