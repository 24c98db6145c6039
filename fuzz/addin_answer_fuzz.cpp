// An add-in's answer is whatever bytes its module points at. Reading it never crashes: it is
// JSON or refused, its edits are checked against the run's track, part and strings, and only
// edits in scope and in the edit format come out, none at all without the permission.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "addins/addin_runner.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::desktop;
    if (size == 0) return 0;
    const bool may_edit = (data[0] & 1) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto answer = read_addin_answer(bytes, may_edit, 2, 8, 24, 6);
    if (!answer) return 0;
    ortle::fuzz::check(answer->ops.size() <= kMaxAddinEdits);
    if (!may_edit) ortle::fuzz::check(answer->ops.empty());
    return 0;
}
