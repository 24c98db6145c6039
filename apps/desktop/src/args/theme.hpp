#pragma once
// Theme: how the front end is dressed (colours by role, gradients by place, two fonts, a
// density, a texture, a dark or light look): theme_save's `theme`, a theme file, and the theme
// replies. Written with its keys in field order (`gradients` only when there are some); read
// from an object by key (other keys skipped, a key given twice refused, null refused
// everywhere) or from an array of the ten fields in order, of which `author` (empty),
// `texture` ("none") and `gradients` (none) may be left off the end. Reading checks kinds
// only: which roles, colours, places and stops a stored theme may hold is the theme check's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"

namespace ortle::desktop {

// The user interface's font list and the tablature's, in style-sheet form.
struct Fonts {
    std::string ui;
    std::string tab;
    friend bool operator==(const Fonts&, const Fonts&) = default;
};

inline auto describe_json(json::Tag<Fonts>) {
    return json::record<Fonts>("Fonts", json::field("ui", &Fonts::ui), json::field("tab", &Fonts::tab));
}

enum class Density : std::uint8_t { Compact, Comfortable };

inline auto describe_json(json::Tag<Density>) {
    return json::names<Density>("Density", {{Density::Compact, "compact"}, {Density::Comfortable, "comfortable"}});
}

enum class Texture : std::uint8_t { None, Tweed, Vinyl, Pearloid, Walnut, Sunburst };

inline auto describe_json(json::Tag<Texture>) {
    return json::names<Texture>("Texture", {{Texture::None, "none"},
                                            {Texture::Tweed, "tweed"},
                                            {Texture::Vinyl, "vinyl"},
                                            {Texture::Pearloid, "pearloid"},
                                            {Texture::Walnut, "walnut"},
                                            {Texture::Sunburst, "sunburst"}});
}

// One stop of a gradient: a colour at a fraction of the way (0 the start, 1 the end).
struct GradientStop {
    std::string color;
    float at = 0;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

inline auto describe_json(json::Tag<GradientStop>) {
    return json::record<GradientStop>("GradientStop", json::field("color", &GradientStop::color),
                                      json::field("at", &GradientStop::at));
}

// A linear gradient drawn at `angle` degrees through its stops in order; both fields required.
struct Gradient {
    float angle = 0;
    std::vector<GradientStop> stops;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

inline auto describe_json(json::Tag<Gradient>) {
    return json::record<Gradient>("Gradient", json::field("angle", &Gradient::angle),
                                  json::field("stops", &Gradient::stops));
}

struct Theme {
    std::string format;  // "ortle-theme/1" for every theme the program stores or builds
    std::string id;
    std::string name;
    std::string author;
    bool dark = false;
    std::map<std::string, std::string> colors;  // colour role → colour text
    Fonts fonts;
    Density density = Density::Compact;
    Texture texture = Texture::None;
    std::map<std::string, Gradient> gradients;  // place → gradient
    friend bool operator==(const Theme&, const Theme&) = default;
};

inline auto describe_json(json::Tag<Theme>) {
    return json::record<Theme>("Theme", json::field("format", &Theme::format), json::field("id", &Theme::id),
                               json::field("name", &Theme::name), json::field("author", &Theme::author).defaulted(),
                               json::field("dark", &Theme::dark), json::field("colors", &Theme::colors),
                               json::field("fonts", &Theme::fonts), json::field("density", &Theme::density),
                               json::field("texture", &Theme::texture).defaulted(),
                               json::field("gradients", &Theme::gradients).defaulted().omit_when_empty());
}

}  // namespace ortle::desktop
