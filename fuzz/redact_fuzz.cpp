// Any bytes as a settings file of the diagnostics: either "(not JSON; left out)" or pretty JSON
// that reads back, holds "(removed)" under every key naming a secret, and is left as it is by a
// second redaction.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/record/io.hpp"
#include "support/diagnostics.hpp"

namespace {

bool names_secret(std::string key) {
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view word : {"token", "secret", "password", "key", "auth", "cookie"})
        if (key.find(word) != std::string::npos) return true;
    return false;
}

void check_redacted(const ortle::json::Value& v) {
    if (const auto* array = v.as_array()) {
        for (const auto& element : *array) check_redacted(element);
    } else if (const auto* object = v.as_object()) {
        for (const auto& [key, member] : *object) {
            if (names_secret(key)) {
                const std::string* text = member.as_string();
                ortle::fuzz::check(text && *text == ortle::desktop::kRemovedText);
            } else {
                check_redacted(member);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string out = ortle::desktop::redacted_settings_text(text);
    if (out == ortle::desktop::kNotJsonText) return 0;
    auto value = ortle::json::read_text<ortle::json::Value>(out);
    ortle::fuzz::check(value.has_value());
    check_redacted(*value);
    ortle::fuzz::check(ortle::desktop::redacted_settings_text(out) == out);
    return 0;
}
