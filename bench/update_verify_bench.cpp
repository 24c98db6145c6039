// verify_update over a 64 MiB installer, beside the two digests it cannot avoid (SHA-256 of the
// bytes and BLAKE2b-512 for the prehashed signature) timed alone in the same run. Goal: the whole
// verification takes at most 1.2 times the two digests.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ortle/base/sha256.hpp"
#include "support/update_verify.hpp"

namespace {

// 64 x 1,048,576 = 67,108,864 bytes. Both benchmarks report this many per iteration, so their byte
// rates compare directly.
constexpr std::size_t kBytes = 64u << 20;

std::string base64(const void* data, std::size_t size) {
    // The encoded length from libsodium counts a closing NUL, which the encoder writes too: 3
    // bytes give a length of 5, cut to 4 characters below.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// A key and a prehashed minisign signature made here with libsodium, in minisign's texts.
struct Signed {
    std::vector<std::uint8_t> installer = std::vector<std::uint8_t>(kBytes);
    ortle::desktop::Manifest manifest;
    std::string key;

    Signed() {
        if (sodium_init() < 0) return;
        // The product is shifted before the cast, so each byte is bits 13 to 20 of it: i = 1 gives
        // 187. The contents are the same in every run, while the key pair is new each time.
        for (std::size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(pk, sk);
        const unsigned char id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // 2 + 8 + 32 = 42 bytes, which become 56 base64 characters. The lengths are passed
        // explicitly because a key may hold zero bytes.
        std::string key_bytes = "Ed" + std::string(reinterpret_cast<const char*>(id), 8) +
                                std::string(reinterpret_cast<const char*>(pk), sizeof pk);
        const std::string key_text = "untrusted comment: bench key\n" + base64(key_bytes.data(), key_bytes.size()) + "\n";
        // The whole two-line key text is encoded again, so the key is base64 within base64; the
        // signature text gets the same treatment in the manifest.
        key = base64(key_text.data(), key_text.size());
        unsigned char digest[crypto_generichash_BYTES_MAX];
        // The signature covers this 64-byte BLAKE2b digest and not the installer itself, which is
        // what "ED" in the signature marks, against "Ed" in the key.
        crypto_generichash(digest, sizeof digest, installer.data(), installer.size(), nullptr, 0);
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, digest, sizeof digest, sk);
        const std::string comment = "version:1.3.0";
        // The second signature covers the 64 raw signature bytes followed by the comment without
        // its "trusted comment: " label: 64 + 13 = 77 bytes. Changing either one invalidates it.
        std::string global_input(reinterpret_cast<const char*>(sig), sizeof sig);
        global_input += comment;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                             global_input.size(), sk);
        // The id must be the one in the key, since it ties the signature to that key. 2 + 8 + 64 =
        // 74 bytes make 100 characters.
        std::string sig_bytes = "ED" + std::string(reinterpret_cast<const char*>(id), 8) +
                                std::string(reinterpret_cast<const char*>(sig), sizeof sig);
        const std::string sig_text = "untrusted comment: bench\n" + base64(sig_bytes.data(), sig_bytes.size()) +
                                     "\ntrusted comment: " + comment + "\n" + base64(global, sizeof global) + "\n";
        manifest = {"1.3.0", "https://example.com/x-update.run", ortle::base::sha256_hex(installer),
                    base64(sig_text.data(), sig_text.size()), "", ""};
    }
};

// Built on the first call and then shared by both benchmarks, so filling, hashing and signing stay
// outside the timed loops.
const Signed& material() {
    static const Signed s;
    return s;
}

void BM_VerifyUpdate(benchmark::State& state) {
    const Signed& s = material();
    for (auto _ : state) {
        auto ok = ortle::desktop::verify_update(s.installer, s.manifest, s.key);
        if (!ok) state.SkipWithError(ok.error().c_str());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void BM_Sha256AndBlake2bAlone(benchmark::State& state) {
    const Signed& s = material();
    for (auto _ : state) {
        // The digests run one after the other, each over the whole installer, so an iteration
        // costs their sum.
        auto hex = ortle::base::sha256_hex(s.installer);
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, s.installer.data(), s.installer.size(), nullptr, 0);
        benchmark::DoNotOptimize(hex);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

}  // namespace

BENCHMARK(BM_VerifyUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256AndBlake2bAlone)->Unit(benchmark::kMillisecond);
