// The panel helper's readers: the editor's command lines and the page's messages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "helper_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace fernhollow::panelhost;
    if (auto command = readHostCommand(text)) (void)command->text.size();
    if (auto message = readPageMessage(text, "token")) (void)eventLine(*message);
    return 0;
}
