#pragma once
// Attribute tests shared by the MusicXML note and part readers.

#include <string_view>

#include "ortle/core/xml/element.hpp"

namespace ortle::core::musicxml_detail {

// True when the element has the attribute with exactly this value.
inline bool attribute_is(const XmlElement& element, std::string_view name, std::string_view value) {
    const auto found = xml_attribute(element, name);
    return found && *found == value;
}

}  // namespace ortle::core::musicxml_detail
