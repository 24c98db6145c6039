#pragma once
// How WebKit paints the pages. WebKit paints with the GPU through Skia; where the machine has no
// GPU device (no DRM render node: a virtual machine without one, a headless display), that GPU is
// Mesa's software rasteriser, whose painting threads have crashed the page's process under load
// (the page then reloads and loses what it held), so there the pages paint on the CPU. Their 2D
// canvases then draw on the CPU too: left accelerated, they still draw through Skia's GPU context
// on that rasteriser, whose resource cache has crashed the page's process under load as well.

#include <filesystem>
#include <optional>
#include <string_view>

namespace ortle::base {

// The environment variable WebKit reads to paint on the CPU.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether the pages should paint on the CPU: when `devices` (the DRM device folder) holds no render
// node. `chosen` is the variable's value when it is set: a choice made there is kept (nullopt
// when it is set, whatever it says).
std::optional<bool> paint_on_the_cpu(const std::filesystem::path& devices, std::optional<std::string_view> chosen);

// Sets kCpuPaintingVariable for this process and the page processes it starts when
// paint_on_the_cpu(/dev/dri, …) says so. Called from a program's main before any thread is started: it
// changes the environment.
void choose_page_painting();

// Whether `value`, the variable's value (nullopt when unset), has the pages paint on the CPU: set,
// and other than "0", as WebKit reads it.
bool cpu_painting_in(std::optional<std::string_view> value);

// Whether the pages of this process paint on the CPU, as choose_page_painting left the variable:
// the views' 2D canvas acceleration is turned off then.
bool pages_paint_on_the_cpu();

}  // namespace ortle::base
