// Value readings of the GPIF reader: numbers, id lists, properties, switches and id indexes.

#include <algorithm>

#include "gpif_reading.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core {

namespace gpif {

// Reads numbers, id lists, properties and switches out of GPIF elements, where something missing
// or unreadable comes back as empty, null or false, or is skipped. switch_on and gpif_property_int
// both start from gpif_property, and gpif_id_list cuts its text with WhiteSpacePieces. IdIndex
// sorts its entries once when built, so that find can use a binary search.
std::optional<double> read_number(std::string_view text) { return xml_number(text); }

// at_ keeps the place between calls. White space ends a piece only if something came before it;
// otherwise the start moves past it, so " 1  2" gives "1", then "2", then none.
std::optional<std::string_view> WhiteSpacePieces::next() {
    std::size_t start = at_;
    while (at_ < text_.size()) {
        // Bytes that are not well-formed UTF-8 are kept inside pieces, one at a time.
        const auto decoded = base::decode_utf8_at(text_, at_);
        const std::size_t length = decoded ? decoded->length : 1;
        if (decoded && base::is_white_space(decoded->scalar)) {
            const std::size_t end = at_;
            at_ += length;
            if (end > start) return text_.substr(start, end - start);
            start = at_;
            continue;
        }
        at_ += length;
    }
    if (at_ > start) return text_.substr(start, at_ - start);
    return std::nullopt;
}

bool switch_on(const XmlElement& element, std::string_view name) {
    const XmlElement* property = gpif_property(element, name);
    if (!property) return false;
    if (xml_child(*property, "Enable")) return true;
    const XmlElement* flags = xml_child(*property, "Flags");
    // A property with neither child is off, but a "Flags" child with empty text counts as on.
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
    // Sorting has put equal ids side by side, so a look at the last kept entry finds every
    // duplicate.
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
    // lower_bound may stop at the end or at a larger id, so both are ruled out before the element
    // is returned.
    return it != entries_.end() && it->first == id ? it->second : nullptr;
}

}  // namespace gpif

// Of two properties with one name the first wins, unlike IdIndex, which keeps the last.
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

std::vector<std::int64_t> gpif_id_list(const XmlElement* element, std::size_t most) {
    std::vector<std::int64_t> ids;
    if (!element) return ids;
    // An element that holds one text is read where it stands; any other is joined first.
    std::string joined;
    // May point into joined, which is therefore declared out here to outlive both passes over the
    // text.
    std::string_view text;
    if (element->children.size() == 1 && element->children.front().text()) {
        text = *element->children.front().text();
    } else {
        joined = xml_text(*element);
        text = joined;
    }
    // The pieces are counted first, so that the list is made once at its size.
    std::size_t count = 0;
    for (gpif::WhiteSpacePieces counting(text); count < most && counting.next(); ++count) {}
    // The list never outgrows this room: count is either the number of all pieces or most, where
    // the loop below stops.
    ids.reserve(count);
    gpif::WhiteSpacePieces pieces(text);
    while (ids.size() < most) {
        const auto piece = pieces.next();
        if (!piece) break;
        // Unreadable pieces are dropped and don't count towards most: "1 x 3" gives 1 and 3.
        if (const auto id = gpif::read_integer<std::int64_t>(*piece)) ids.push_back(*id);
    }
    return ids;
}

}  // namespace ortle::core
