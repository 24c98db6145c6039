// Workspace files come from anywhere the user picks. The format check never crashes; a text it
// accepts is accepted with white space around it, and refused behind a byte-order mark (the
// import drops one mark before the check).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "workspaces/workspace_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    using ortle::fuzz::check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!check_workspace_format(text)) return 0;
    check(check_workspace_format(" \n" + std::string(text) + "\t\r\n").has_value());
    check(!check_workspace_format("\xEF\xBB\xBF" + std::string(text)).has_value());
    return 0;
}
