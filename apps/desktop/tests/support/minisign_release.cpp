/*
 * Drives the minisign and base64 command-line tools through the shell inside a temporary folder.
 * The constructor makes the key pairs, signature() signs a file written there, and both keys and
 * signatures come back through wrapped().
 */
#include "minisign_release.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace ortle::desktop::testing {

MinisignRelease::MinisignRelease() {
    // The chain stops at the first failure, so no key is generated unless both tools are found. -W
    // makes keys without a password, so nothing prompts.
    ok_ = std::system("command -v minisign >/dev/null && command -v base64 >/dev/null") == 0 &&
          run("minisign -G -W -p a.pub -s a.sec") && run("minisign -G -W -p b.pub -s b.sec");
}

bool MinisignRelease::run(const std::string& command) const {
    return std::system(("cd '" + temp_.path.string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Does not use run(), whose redirection to /dev/null comes last and would win over the one into
// `wrapped`. -w0 keeps the Base64 on one line.
std::string MinisignRelease::wrapped(const std::string& file) const {
    const std::string command = "cd '" + temp_.path.string() + "' && base64 -w0 " + file + " > wrapped";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(temp_.path / "wrapped", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MinisignRelease::key(const std::string& name) const { return wrapped(name + ".pub"); }

std::string MinisignRelease::signature(const std::string& name, std::string_view content, const std::string& comment,
                                       bool legacy) const {
    // The temporary stream closes at the end of this statement, so minisign reads complete
    // content. The file names are the same for each call, and a later signature overwrites the
    // earlier one.
    std::ofstream(temp_.path / "installer", std::ios::binary) << content;
    if (!run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + name +
             ".sec -m installer -x installer.minisig -t '" + comment + "'"))
        return {};
    return wrapped("installer.minisig");
}

}  // namespace ortle::desktop::testing
