/*
 * Turns a JSON entry into a plugin reference and asks the caller's resolver about it; a field that
 * is absent or not a string becomes empty text, not an error.
 */
#include "ortle/project/effects/plugin_available.hpp"

#include <string>
#include <string_view>

namespace ortle::project {

namespace {

std::string text_member(const json::Value& entry, std::string_view key) {
    const json::Value* member = entry.get(key);
    const std::string* text = member ? member->as_string() : nullptr;
    return text ? *text : std::string();
}

}  // namespace

PluginRef needed_plugin_ref(const json::Value& entry) {
    PluginRef ref;
    ref.format = text_member(entry, "format");
    ref.path = text_member(entry, "path");
    ref.cid = text_member(entry, "cid");
    return ref;
}

bool plugin_available(const PluginResolver& resolves, const json::Value& entry) {
    // Without a resolver the answer is false and the entry isn't read.
    return resolves && resolves(needed_plugin_ref(entry));
}

}  // namespace ortle::project
