#pragma once
// The system's message templates, in which "{}" stands for a value.

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace ortle::base {

// The template with each "{}" replaced by the next argument; a template that does not
// match its arguments comes back as it stands rather than failing.
template <class... Args>
std::string fill(std::string_view tpl, const Args&... args) {
    try {
        return fmt::vformat(tpl, fmt::make_format_args(args...));
    } catch (const fmt::format_error&) {
        return std::string(tpl);
    }
}

}  // namespace ortle::base
