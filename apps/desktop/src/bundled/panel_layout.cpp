/*
 * Parses a panel layout's JSON text into a Layout, or fails.
 */
#include "bundled/panel_layout.hpp"

namespace ortle::desktop {

base::Result<Layout> read_layout_text(std::string_view text) { return json::read_text<Layout>(text); }

}  // namespace ortle::desktop
