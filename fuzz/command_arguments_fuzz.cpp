// The arguments of a front-end command come from the page: any JSON at all. Every row of the
// command table takes its arguments from the fuzzed body (no body runs), and so does every
// registered handler; a refusal must name the row's command and one of its keys. The first line
// of the input is also looked up as a command name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/events.hpp"
#include "app/program.hpp"
#include "args/known_arguments.hpp"
#include "dispatch/command_table.hpp"
#include "dispatch/task.hpp"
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

void check_refusal(const CommandRow& row, const std::string& text) {
    for (std::string_view key : row.keys) {
        const std::string head = "invalid args `" + std::string(key) + "` for command `" + std::string(row.name) + "`: ";
        if (text.rfind(head, 0) == 0 && text.size() > head.size()) return;
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Silent emitter;
    static Inline runtime;
    static Program program(emitter, runtime);

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view name = input.substr(0, input.find('\n'));
    if (const auto index = find_command(name); index && command_table()[*index].name != name) std::abort();

    auto body = json::parse_text(input.size() > name.size() ? input.substr(name.size() + 1) : input);
    if (!body) return 0;
    const Payload payload = std::move(*body);
    const auto table = command_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (auto refused = take_row_arguments(table[i], payload)) check_refusal(table[i], *refused);
        if (const Handler* h = program.commands().handler(i))
            if (auto refused = h->decode(table[i].name, payload, program.app())) check_refusal(table[i], *refused);
    }
    return 0;
}
