// Any bytes read as a beta report form end in the form or a sentence; a form read writes JSON
// that reads back to the same form, and its report text is CR LF lines throughout.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/record/io.hpp"
#include "support/beta_report.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ortle::desktop::BetaReport;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = ortle::json::read_text<BetaReport>(text);
    if (!read) {
        ortle::fuzz::check(!read.error().empty());
        return 0;
    }
    auto again = ortle::json::read_text<BetaReport>(ortle::json::write_compact(*read));
    ortle::fuzz::check(again && *again == *read);
    (void)ortle::desktop::check_beta_report(*read);
    const std::string report = ortle::desktop::beta_report_text(*read, "2026-12-20T10:00:00Z", {}, 0, {});
    ortle::fuzz::check(report.ends_with("\r\n"));
    for (std::size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
        ortle::fuzz::check(at > 0 && report[at - 1] == '\r');
    return 0;
}
