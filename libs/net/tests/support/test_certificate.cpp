/*
 * Makes the test certificate on the first call and hands the same result to later ones, through a
 * function-local static that is initialised once even when threads race for it.
 */
#include "test_certificate.hpp"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::net::testing {

const std::optional<TestCertificate>& test_certificate() {
    // Static, so that the files outlive the call that made them.
    static std::unique_ptr<base::testing::TempFolder> folder;
    // A missing openssl is remembered as an empty result, while a throw leaves the static unset
    // and the next call tries again.
    static const std::optional<TestCertificate> made = []() -> std::optional<TestCertificate> {
        const auto openssl = base::testing::find_program("openssl");
        if (!openssl) {
            std::cerr << "no openssl program to make a test certificate with\n";
            return std::nullopt;
        }
        folder = std::make_unique<base::testing::TempFolder>("net_tls");
        const auto cert = folder->path / "localhost.pem";
        const auto key = folder->path / "localhost.key";
        // -nodes leaves the key unencrypted, so the server can load it without a passphrase.
        const int status = base::testing::run_program(
            *openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=DNS:localhost"});
        if (status != 0 || !std::filesystem::exists(cert)) {
            throw std::runtime_error("openssl req -x509 failed with status " + std::to_string(status));
        }
        return TestCertificate{{cert, key}, cert};
    }();
    return made;
}

}  // namespace ortle::net::testing
