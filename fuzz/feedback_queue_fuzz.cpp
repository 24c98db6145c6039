// Any bytes read as a queued report's "form.json" end in the queued form or the reader's text; a
// form read is written in the file's own layout and reads back to the same form, and the form
// check and the upload body take it whatever it holds.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "ortle/json/record/io.hpp"
#include "support/feedback.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = ortle::desktop::read_queued_form(text);
    if (!read) {
        ortle::fuzz::check(!read.error().empty());
        return 0;
    }
    auto again = ortle::desktop::read_queued_form(ortle::json::write_pretty(*read));
    ortle::fuzz::check(again && *again == *read);
    (void)ortle::desktop::check_feedback_form(read->form);
    const std::string body = ortle::desktop::feedback_body("----tunvale1", read->form, nullptr);
    ortle::fuzz::check(body.starts_with("------tunvale1\r\n") && body.ends_with("------tunvale1--\r\n"));
    return 0;
}
