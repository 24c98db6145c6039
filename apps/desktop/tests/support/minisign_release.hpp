#pragma once
// A maker's release made by Debian's minisign at test time: key pairs "a" and "b" in a
// temporary folder, and signatures of given bytes, Base64-wrapped as the update manifest and the
// build setting carry them. ok() is false (the test skips) where minisign or base64 is missing.
//
//   MinisignRelease release;
//   if (!release.ok()) GTEST_SKIP() << "minisign or base64 is not installed";
//   Manifest m{..., release.signature("a", installer, "version:1.3.0"), ...};
//   verify_update(bytes, m, release.key("a"));

#include <string>
#include <string_view>

#include "temp_folder.hpp"

namespace ortle::desktop::testing {

class MinisignRelease {
public:
    MinisignRelease();

    bool ok() const { return ok_; }
    // The Base64 of the public-key file of key pair `name`.
    std::string key(const std::string& name) const;
    // The Base64 of a signature of `content` by key pair `name` with the trusted comment
    // `comment`, prehashed unless `legacy`; empty when minisign failed.
    std::string signature(const std::string& name, std::string_view content, const std::string& comment,
                          bool legacy = false) const;

private:
    bool run(const std::string& command) const;
    std::string wrapped(const std::string& file) const;

    base::testing::TempFolder temp_{"minisign_release"};
    bool ok_ = false;
};

}  // namespace ortle::desktop::testing
