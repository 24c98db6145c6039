#pragma once
// The file descriptor guard of the render's file readers and writers.

#include <unistd.h>

namespace ortle::audio::render_detail {

// Closes a descriptor however the call ends.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace ortle::audio::render_detail
