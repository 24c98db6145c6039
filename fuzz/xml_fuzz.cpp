// The XML reader must never crash, hang or overflow on any bytes: it returns a tree or one
// sentence, and the lookups work on whatever tree it returns.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ortle/core/xml/element.hpp"
#include "ortle/core/xml/tokenizer.hpp"

using namespace ortle::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Decoding never lengthens a text: every reference is longer than what it stands for.
    if (xml_unescape(text).size() > size) std::abort();

    auto root = tokenize_xml(text);
    if (!root) {
        const std::string& error = root.error();
        if (!error.starts_with("Not valid XML (") && !error.starts_with("The XML text")) std::abort();
        return 0;
    }
    if (root->name.empty()) std::abort();
    (void)xml_text(*root);
    for (const auto& node : root->children) {
        const XmlElement* child = node.element();
        if (!child) continue;
        if (xml_child(*root, child->name) == nullptr) std::abort();
        (void)xml_child_number(*root, child->name);
        (void)xml_path_text(*root, child->name + "/" + (child->children.empty() ? "x" : "y"));
        for (const auto& [name, value] : child->attributes)
            if (!xml_attribute(*child, name)) std::abort();
    }
    return 0;
}
