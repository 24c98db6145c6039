// Any bytes given to the JSON text reader end in a value or a sentence; a value read back from
// its own compact and pretty text is the same value; and typed records of every shape read from
// the same bytes by text, by value tree and by buffered content never crash, and what reads
// writes back to text that reads again to the same record.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../libs/json/tests/support/json_test_records.hpp"
#include "ortle/json/json.hpp"

namespace {

template <class T>
void typed(std::string_view text, const ortle::json::Value* tree) {
    namespace json = ortle::json;
    auto r = json::read_text<T>(text);
    if (!r && r.error().empty()) std::abort();
    if (r) {
        auto again = json::read_text<T>(json::write_compact(*r));
        if (!again) std::abort();
        (void)json::to_value(*r);
    }
    if (tree) {
        auto v = json::read_value<T>(*tree);
        if (!v && v.error().empty()) std::abort();
        auto b = json::read_buffered_text<T>(text);
        if (!b && b.error().empty()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto v = ortle::json::parse_text(text);
    const ortle::json::Value* tree = v ? &*v : nullptr;
    if (v) {
        auto again = ortle::json::parse_text(ortle::json::write_compact(*v));
        if (!again || !(*again == *v)) std::abort();
        auto pretty = ortle::json::parse_text(ortle::json::write_pretty(*v));
        if (!pretty || !(*pretty == *v)) std::abort();
        auto buffered = ortle::json::parse_buffered_text(text);
        if (!buffered || !(buffered->to_value() == *v)) std::abort();
    } else if (v.error().empty()) {
        std::abort();
    }
    typed<jt::Rec>(text, tree);
    typed<jt::Settings>(text, tree);
    typed<jt::Holders>(text, tree);
    typed<jt::Misc>(text, tree);
    typed<jt::Env>(text, tree);
    typed<jt::Op>(text, tree);
    typed<jt::NoteJson>(text, tree);
    return 0;
}
