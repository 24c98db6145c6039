// Speed of turning a UTF-16 MusicXML score of 10 MB into UTF-8, beside glibc's iconv on the
// same bytes. The score repeats a measure with lyrics in Latin and CJK letters, so that one-,
// two- and three-byte characters all occur; both byte orders are measured.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <string>

#include "ortle/base/utf8.hpp"

namespace {

constexpr std::size_t kScoreBytes = 10u << 20;

// The UTF-16 bytes (no mark) of a score of about kScoreBytes, in the given order.
const std::string& utf16_score(bool big_endian) {
    static const std::array<std::string, 2> texts = [] {
        const std::u16string measure =
            u"<measure number=\"1\"><note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration>"
            u"<lyric><syllabic>single</syllabic><text>caf\u00e9 \u00fcber \u6b4c\u58f0</text></lyric></note>"
            u"</measure>\n";
        std::u16string score = u"<score-partwise><part id=\"P1\">\n";
        while (score.size() * 2 < kScoreBytes) score += measure;
        score += u"</part></score-partwise>\n";
        std::string out[2];
        for (const char16_t u : score) {
            out[0] += static_cast<char>(u & 0xFF);
            out[0] += static_cast<char>(u >> 8);
            out[1] += static_cast<char>(u >> 8);
            out[1] += static_cast<char>(u & 0xFF);
        }
        return std::array<std::string, 2>{out[0], out[1]};
    }();
    return texts[big_endian ? 1 : 0];
}

void BM_DecodeUtf16(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string& in = utf16_score(big);
    for (auto _ : state) {
        auto text = ortle::base::decode_utf16(in, big);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_IconvUtf16(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    const std::string& in = utf16_score(big);
    iconv_t cd = iconv_open("UTF-8", big ? "UTF-16BE" : "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv cannot convert UTF-16");
        return;
    }
    std::string source = in;
    for (auto _ : state) {
        // The same work as the decoder: a buffer large enough for every text, filled, then cut.
        std::string out(source.size() / 2 * 3, '\0');
        char* src = source.data();
        std::size_t src_left = source.size();
        char* dst = out.data();
        std::size_t dst_left = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) {
            state.SkipWithError("iconv refused the score");
            break;
        }
        out.resize(out.size() - dst_left);
        benchmark::DoNotOptimize(out);
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

}  // namespace

BENCHMARK(BM_DecodeUtf16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvUtf16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
