#pragma once
// The Hub's store of one shared project's audio takes, as the shared-audio synchronisation sees
// it: three operations on one take, named by its key (the SHA-256 digest of its content as 64
// lower-case hexadecimal digits). A failure is one sentence for the user.

#include <string>
#include <string_view>

#include "ortle/base/result.hpp"

namespace ortle::collab {

class ProjectAudioStore {
public:
    virtual ~ProjectAudioStore() = default;
    // Whether the store holds the take.
    virtual base::Result<bool> has_take(std::string_view key) = 0;
    // Stores the take's bytes.
    virtual base::Result<void> put_take(std::string_view key, std::string bytes) = 0;
    // The take's bytes.
    virtual base::Result<std::string> get_take(std::string_view key) = 0;
};

}  // namespace ortle::collab
