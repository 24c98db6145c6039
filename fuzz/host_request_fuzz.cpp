// Any line through the host's request handling: exactly one reply object, {"ok":true,…} or
// {"error":text,"ok":false}, whose reply line holds it on one line. The operations that end the
// process or sleep ("crash", "fault", "stall") are left out.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/plughost/protocol/lines.hpp"
#include "ortle/plughost/protocol/requests.hpp"
#include "server/requests.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    static PluginCell cell;
    static HostShared shared;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    // The reader passes on only UTF-8 lines without line breaks, and the loop drops blank ones.
    if (!ortle::base::is_valid_utf8(line) || line.find('\n') != std::string_view::npos || ortle::base::is_blank(line)) {
        return 0;
    }
    if (auto parsed = ortle::json::parse_text(line)) {
        const auto op = text_member(*parsed, "op");
        if (op && (*op == "crash" || *op == "fault" || *op == "stall")) return 0;
    }
    const ortle::json::Value reply = answer_line(line, 2, 64, cell, shared);
    const ortle::json::Object* object = reply.as_object();
    ortle::fuzz::check(object != nullptr);
    const ortle::json::Value* ok = object->find("ok");
    ortle::fuzz::check(ok != nullptr && ok->as_bool() != nullptr);
    if (!*ok->as_bool()) {
        const ortle::json::Value* error = object->find("error");
        ortle::fuzz::check(object->size() == 2 && error != nullptr && error->as_string() != nullptr);
    }
    const std::string framed = reply_line(reply);
    ortle::fuzz::check(std::count(framed.begin(), framed.end(), '\n') == 2);
    const auto found = find_reply(std::string_view(framed).substr(1, framed.size() - 2));
    ortle::fuzz::check(found && *found == reply);
    shared.stop = false;
    return 0;
}
