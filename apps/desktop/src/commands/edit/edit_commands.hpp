#pragma once
// The commands that edit the open song's tablature through the edit path: `edit` (EditJson ops),
// `edit_time` (ops with a stretch of time the arrangement follows), and the document's own tab
// clipboard: `copy` and `paste` in space indexes, `copy_plain` and `paste_plain` in plain song
// positions. Their bodies are the document's (ortle/document/edit_time.hpp, clipboard.hpp).

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// edit, edit_time, copy, paste, copy_plain, paste_plain.
void register_edit_commands(CommandSet& commands);

}  // namespace ortle::desktop
