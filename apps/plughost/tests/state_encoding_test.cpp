/*
 * Base64 encoding is held against Python's base64 module, and each encoded text is decoded again
 * to get the input back. A separate table then fixes how decoding treats padding, short groups and
 * foreign characters. The comparison needs python3 and is skipped without it; the table runs
 * everywhere.
 */
#include "plugin/state_encoding.hpp"

#include <gtest/gtest.h>

#include <random>

#include "programs.hpp"
#include "temp_folder.hpp"
#include "file_bytes.hpp"

namespace ortle::plughost {
namespace {

std::vector<std::uint8_t> text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(StateEncoding, StrictFormsMatchPythonsBase64) {
    const auto python = base::testing::python_with_modules("base64");
    if (!python) GTEST_SKIP() << "no python3 with base64";
    base::testing::TempFolder folder("base64");
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Together with the random lengths below, these leave 0, 1 and 2 bytes over after groups of
    // three, which covers no padding, "==" and "=".
    std::vector<std::vector<std::uint8_t>> inputs = {
        {}, text_bytes("a"), text_bytes("ab"), text_bytes("abc"), text_bytes("abcd")};
    for (std::size_t length : {5u, 31u, 255u, 1000u}) {
        std::vector<std::uint8_t> b(length);
        for (auto& x : b) x = static_cast<std::uint8_t>(random());
        inputs.push_back(b);
    }
    // One python run encodes every input, one line each.
    std::vector<std::filesystem::path> args{"-c",
                                            "import base64,sys\nfor p in sys.argv[1:]: "
                                            "sys.stdout.write(base64.b64encode(open(p,'rb').read()).decode() + '\\n')"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const auto path = folder.path / ("in" + std::to_string(i));
        ASSERT_TRUE(base::testing::write_file_bytes(path, inputs[i]));
        args.push_back(path);
    }
    const auto expected = base::testing::program_output(*python, args);
    ASSERT_TRUE(expected);
    std::size_t at = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Python prints in argument order, so line i belongs to input i. The empty input gives an
        // empty line, which still takes its place.
        const std::size_t end = expected->find('\n', at);
        ASSERT_NE(end, std::string::npos) << i;
        const std::string encoded = base64_encode(inputs[i]);
        EXPECT_EQ(encoded, expected->substr(at, end - at)) << i;
        at = end + 1;
        auto decoded = base64_decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, inputs[i]);
    }
}

TEST(StateEncoding, DecodingIsLenientAndHasOneError) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;  // none: "Bad state encoding."
    };
    // '=' is skipped wherever it stands. Three characters carry 18 bits and give two bytes; a
    // single one has 6 bits and gives none. Spaces, line breaks and the URL alphabet's '-' and '_'
    // are errors.
    const Case cases[] = {
        {"YWJj", "abc"},
        {"YWJj==", "abc"},
        {"Y=WJj", "abc"},
        {"YWJ", "ab"},
        {"Y", ""},
        {"", ""},
        {"====", ""},
        {"YW Jj", std::nullopt},
        {"YW-j", std::nullopt},
        {"YW_j", std::nullopt},
        {"YWJj\n", std::nullopt},
        {"/+/+", std::string("\xff\xef\xfe", 3)},
    };
    for (const Case& c : cases) {
        auto decoded = base64_decode(c.text);
        if (!c.bytes) {
            ASSERT_FALSE(decoded) << c.text;
            EXPECT_EQ(decoded.error(), "Bad state encoding.");
        } else {
            ASSERT_TRUE(decoded) << c.text;
            EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
        }
    }
    EXPECT_EQ(base64_encode(text_bytes("abc")), "YWJj");
    EXPECT_EQ(base64_encode({}), "");
}

}  // namespace
}  // namespace ortle::plughost
