#pragma once
// A designed panel of one shipped plug-in: the layout file that bundled.json's `layouts` names,
// {"plugin": text, "sections": [{"title": text, "controls": [ControlSpec…]}]}. Read strictly but
// openly, as bundled.json is: unknown keys are passed over; a repeated key, a missing required
// key, null where a text is required or a control kind outside the seven refuses the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// How the front end draws a control. Written as its word; read from the word or from
// {"word": null}.
enum class ControlKind : std::uint8_t { Knob, Pointer, Toggle, Fader, Selector, Button, Meter };

inline auto describe_json(json::Tag<ControlKind>) {
    return json::names<ControlKind>("ControlKind", {{ControlKind::Knob, "knob"},
                                                    {ControlKind::Pointer, "pointer"},
                                                    {ControlKind::Toggle, "toggle"},
                                                    {ControlKind::Fader, "fader"},
                                                    {ControlKind::Selector, "selector"},
                                                    {ControlKind::Button, "button"},
                                                    {ControlKind::Meter, "meter"}});
}

// One control of a designed section: the parameter it drives (by its title), its caption (none:
// the parameter's title), its kind and its size word (none: "medium").
struct ControlSpec {
    std::string param;
    std::optional<std::string> label;
    ControlKind kind = ControlKind::Knob;
    std::optional<std::string> size;
    friend bool operator==(const ControlSpec&, const ControlSpec&) = default;
};

inline auto describe_json(json::Tag<ControlSpec>) {
    using C = ControlSpec;
    return json::record<C>("ControlSpec", json::field("param", &C::param), json::field("label", &C::label),
                           json::field("kind", &C::kind), json::field("size", &C::size));
}

// A section of a layout (not a song's section).
struct Section {
    std::string title;
    std::vector<ControlSpec> controls;
    friend bool operator==(const Section&, const Section&) = default;
};

inline auto describe_json(json::Tag<Section>) {
    return json::record<Section>("Section", json::field("title", &Section::title),
                                 json::field("controls", &Section::controls));
}

struct Layout {
    std::string plugin;  // for people reading the file; nothing compares it
    std::vector<Section> sections;
    friend bool operator==(const Layout&, const Layout&) = default;
};

inline auto describe_json(json::Tag<Layout>) {
    return json::record<Layout>("Layout", json::field("plugin", &Layout::plugin),
                                json::field("sections", &Layout::sections));
}

// A layout file's text: one value and only white space after it; the reader's sentence else.
base::Result<Layout> read_layout_text(std::string_view text);

}  // namespace ortle::desktop
