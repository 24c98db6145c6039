#include "plugins/panel_layout.hpp"

#include "ortle/base/try.hpp"
#include "ortle/json/read/nesting.hpp"

namespace ortle::desktop {

base::Result<Layout> read_layout_text(std::string_view text) {
    // A layout nests no deeper than the reader's limit, in the keys it does not know as well
    // (which the reader alone would skip at any depth).
    ORTLE_TRY(json::check_nesting(text));
    return json::read_text<Layout>(text);
}

}  // namespace ortle::desktop
