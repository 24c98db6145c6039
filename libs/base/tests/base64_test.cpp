// Base64 against RFC 4648's test vectors, every padding length and a text longer than any line.

#include "ortle/base/base64.hpp"

#include <gtest/gtest.h>

#include "file_bytes.hpp"

#include <string>
#include <vector>

namespace ortle::base {
namespace {

using ortle::base::testing::bytes_of;

TEST(Base64, WritesTheRfcVectorsPaddedOnOneLine) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [in, out] : vectors) {
        SCOPED_TRACE(in);
        EXPECT_EQ(base64_text(bytes_of(in)), out);
        EXPECT_EQ(base64_length(std::string_view(in).size()), std::string_view(out).size());
    }
    // Both characters past the letters and digits, and no line break however long the text.
    const std::vector<std::uint8_t> high(300, 0xFF);
    const std::string text = base64_text(high);
    EXPECT_EQ(text, std::string(400, '/'));
    std::string appended = "x";
    append_base64(appended, std::vector<std::uint8_t>{0xFB, 0xEF});
    EXPECT_EQ(appended, "x++8=");
}

}  // namespace
}  // namespace ortle::base
