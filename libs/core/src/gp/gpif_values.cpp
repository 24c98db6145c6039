// Value readings of the GPIF reader: numbers, id lists, properties, switches and id indexes.

#include <algorithm>

#include "gpif_reading.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {

namespace gpif {

std::optional<double> read_number(std::string_view text) { return xml_number(text); }

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Bytes that are not well-formed UTF-8 are kept inside pieces, one at a time.
        const auto decoded = base::decode_utf8_at(text, at);
        const std::size_t length = decoded ? decoded->length : 1;
        if (decoded && base::is_white_space(decoded->scalar)) {
            if (at > start) pieces.push_back(text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    if (text.size() > start) pieces.push_back(text.substr(start));
    return pieces;
}

bool switch_on(const XmlElement& element, std::string_view name) {
    const XmlElement* property = gpif_property(element, name);
    if (!property) return false;
    if (xml_child(*property, "Enable")) return true;
    const XmlElement* flags = xml_child(*property, "Flags");
    return flags && xml_text(*flags) != "0";
}

IdIndex::IdIndex(const XmlElement* container, std::string_view item) {
    if (!container) return;
    for (const XmlNode& node : container->children) {
        const XmlElement* element = node.element();
        if (!element || element->name != item) continue;
        const auto id_text = xml_attribute(*element, "id");
        if (!id_text) continue;
        if (const auto id = read_integer<std::int64_t>(*id_text)) entries_.emplace_back(*id, element);
    }
    // Stable, so that of equal ids the last in document order ends last and is the one kept.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::int64_t, const XmlElement*>> unique;
    unique.reserve(entries_.size());
    for (const auto& entry : entries_) {
        if (!unique.empty() && unique.back().first == entry.first) unique.back() = entry;
        else unique.push_back(entry);
    }
    entries_ = std::move(unique);
}

const XmlElement* IdIndex::find(std::int64_t id) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const auto& entry, std::int64_t key) { return entry.first < key; });
    return it != entries_.end() && it->first == id ? it->second : nullptr;
}

}  // namespace gpif

const XmlElement* gpif_property(const XmlElement& element, std::string_view name) {
    const XmlElement* properties = xml_child(element, "Properties");
    if (!properties) return nullptr;
    for (const XmlNode& node : properties->children) {
        const XmlElement* property = node.element();
        if (!property || property->name != "Property") continue;
        if (xml_attribute(*property, "name") == name) return property;
    }
    return nullptr;
}

std::optional<std::int64_t> gpif_property_int(const XmlElement& element, std::string_view property,
                                              std::string_view child) {
    const XmlElement* found = gpif_property(element, property);
    if (!found) return std::nullopt;
    const XmlElement* value = xml_child(*found, child);
    if (!value) return std::nullopt;
    return gpif::read_integer<std::int64_t>(xml_text(*value));
}

std::vector<std::int64_t> gpif_id_list(const XmlElement* element) {
    std::vector<std::int64_t> ids;
    if (!element) return ids;
    const std::string text = xml_text(*element);
    for (const std::string_view piece : gpif::split_white_space(text))
        if (const auto id = gpif::read_integer<std::int64_t>(piece)) ids.push_back(*id);
    return ids;
}

}  // namespace ortle::core
