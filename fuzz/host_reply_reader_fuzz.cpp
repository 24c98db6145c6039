// Any bytes as a host's standard output, read in pieces of the sizes the first byte chooses: the
// reader never holds more than its line cap, and every reply it passes on is a JSON value that
// was framed by the reply prefix on one line.
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/client/reply_reader.hpp"
#include "ortle/plughost/protocol/lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ortle::plughost;
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::size_t cap = 512;
    ReplyLineReader reader(cap);
    std::size_t replies = 0;
    const ReplyLineReader::Take take = [&](ortle::json::Value&& value) {
        // The value goes back through a reply line and comes out the same.
        const auto again = find_reply(std::string_view(reply_line(value)).substr(1));
        ortle::fuzz::check(again && *again == value);
        return ++replies < 1000;
    };
    std::span<const char> rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool going = true;
    while (going && !rest.empty()) {
        const std::size_t n = std::min(piece, rest.size());
        going = reader.feed(rest.first(n), take);
        ortle::fuzz::check(reader.buffered() <= cap);
        rest = rest.subspan(n);
    }
    if (going) reader.finish(take);
    return 0;
}
