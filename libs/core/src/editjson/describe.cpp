#include "ortle/core/editjson/describe.hpp"

#include "edit/edit_support.hpp"
#include "ortle/core/edit/shared_json.hpp"

namespace ortle::core::editjson {

namespace {

// A non-negative integer member of an object, or nothing.
const std::uint64_t* index_member(const json::Value* fields, std::string_view key) {
    if (!fields) return nullptr;
    const json::Value* v = fields->get(key);
    return v ? v->as_u64() : nullptr;
}

// "SetNote" -> "set note": a space before every capital but the first, A-Z in lower case.
std::string name_in_words(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) out += ' ';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string describe_edit(const Edit& edit) {
    // The fields come from the edit's JSON value, a one-member object naming the variant and
    // holding its fields (a variant without fields is a bare string).
    const json::Value value = edit_to_value(edit);
    const json::Value* fields = nullptr;
    if (const json::Object* o = value.as_object(); o && o->size() == 1) fields = &o->begin()->second;
    std::string text = name_in_words(edit_name(edit));
    if (const auto* track = index_member(fields, "track")) text += ", track " + detail::one_based(*track);
    const auto* space = index_member(fields, "space");
    if (!space) space = index_member(fields, "at");
    if (space) text += ", space " + detail::one_based(*space);
    if (const auto* string = index_member(fields, "string")) text += ", string " + detail::one_based(*string);
    // The first character in upper case. Variant names are plain ASCII, so its upper-case
    // form is always one byte.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

}  // namespace

std::string describe_op(const shared::Op& op) {
    if (const auto* tab = std::get_if<shared::Tab>(&op.value)) return describe_edit(tab->edit);
    return "A track settings change";
}

}  // namespace ortle::core::editjson
