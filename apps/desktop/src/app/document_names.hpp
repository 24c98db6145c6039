#pragma once
// The open document, its history and its edit path are the library ortle::document (libs/document).
// The program's code sits in ortle::desktop and names the library's records and functions
// unqualified, as it names its own: this brings them into its namespace.

namespace ortle::document {}

namespace ortle::desktop {
using namespace ortle::document;
}  // namespace ortle::desktop
