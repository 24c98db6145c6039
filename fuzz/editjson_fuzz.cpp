// Any bytes given as an EditJson op list end in a list or a sentence on all three reading paths
// (text, value tree, buffered content); text and buffered content, which both see a key given
// twice, agree on the outcome; and every op read writes back to text that reads again to the
// same op (but a velocity factor past the float range, which is written as null).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "ortle/core/editjson/edit_json.hpp"

namespace {

namespace ej = ortle::core::editjson;

bool writes_back(const ej::EditJson& op) {
    if (const auto* v = std::get_if<ej::SetVelocity>(&op); v && v->scale && !std::isfinite(*v->scale)) return true;
    auto again = ej::read_edit_json(*ortle::json::parse_text(ej::edit_json_text(op)));
    return again && *again == op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto from_text = ej::read_edit_json_list_text(text);
    if (!from_text && from_text.error().empty()) std::abort();
    if (from_text) {
        for (const auto& op : *from_text)
            if (!writes_back(op)) std::abort();
    }
    const auto buffered = ortle::json::parse_buffered_text(text);
    if (buffered) {
        const auto from_buffered = ej::read_edit_json_list(*buffered);
        if (!from_buffered && from_buffered.error().empty()) std::abort();
        if (from_buffered.has_value() != from_text.has_value()) std::abort();
        if (from_text && *from_text != *from_buffered) std::abort();
    }
    const auto tree = ortle::json::parse_text(text);
    if (tree) {
        const auto from_value = ej::read_edit_json_list(*tree);
        if (!from_value && from_value.error().empty()) std::abort();
        if (from_value) {
            for (const auto& op : *from_value)
                if (!writes_back(op)) std::abort();
        }
    }
    return 0;
}
