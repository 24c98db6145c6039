#pragma once
// A self-signed certificate for "localhost" (and no other name), made with `openssl req -x509`
// when first asked for and kept in a temporary folder for the rest of the test program. It is
// both the TLS server's certificate and the CA file a test trusts it through.

#include <filesystem>
#include <optional>

#include "loopback_server.hpp"

namespace ortle::net::testing {

struct TestCertificate {
    ServerTls server;               // for LoopbackServer
    std::filesystem::path ca_file;  // for TlsSetup::test_ca_file
};

// None (with the reason printed) when there is no openssl program; throws when it fails.
const std::optional<TestCertificate>& test_certificate();

}  // namespace ortle::net::testing
