// The arguments of a front-end command come from the page: any JSON at all. Every declared
// command takes its arguments from the fuzzed body through its own decoding (no body runs),
// with the keys the body's text gives twice; a refusal must name the command and one of its
// keys or a key given twice. The first line of the input is also looked up as a command name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/events.hpp"
#include "program/program.hpp"
#include "dispatch/commands.hpp"
#include "dispatch/task.hpp"
#include "ortle/json/read/repeated_keys.hpp"
#include "ortle/json/read/text_reader.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

class Silent final : public EventEmitter {
public:
    void emit(std::string_view, std::string) override {}
};

class Inline final : public TaskRuntime {
public:
    void spawn(Task task) override { task(); }
    void spawn_blocking(Task task) override { task(); }
};

bool names_key(std::string_view text, std::string_view command, std::string_view key) {
    const std::string head = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
    return text.rfind(head, 0) == 0 && text.size() > head.size();
}

void check_refusal(const CommandSet::Command& c, std::span<const json::RepeatedKey> repeats, const std::string& text) {
    for (std::string_view key : c.handler.keys())
        if (names_key(text, c.declaration.name, key)) return;
    for (const json::RepeatedKey& r : repeats)
        if (names_key(text, c.declaration.name, r.member)) return;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silent emitter;
    static Inline runtime;
    static Program program(emitter, runtime);
    const CommandSet& commands = program.commands();

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view name = input.substr(0, input.find('\n'));
    if (const CommandSet::Command* found = commands.find(name); found && found->declaration.name != name) std::abort();

    const std::string_view text = input.size() > name.size() ? input.substr(name.size() + 1) : input;
    auto body = json::parse_text(text);
    if (!body) return 0;
    const Payload payload = std::move(*body);
    const json::RepeatsUnder repeats = json::repeated_keys_under("{\"args\":" + std::string(text) + "}", "args");
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandSet::Command& c = commands.at(i);
        if (auto refused = c.handler.decode(c.declaration.name, payload, program.app(), repeats.within))
            check_refusal(c, repeats.within, *refused);
    }
    return 0;
}
