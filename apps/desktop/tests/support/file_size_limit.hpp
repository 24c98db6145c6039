#pragma once
// A limit on the size of files this process writes, for tests of writes cut short:
//
//   { FileSizeLimit limit(1024); write_something_larger(); }   // the write fails past 1 KiB
//
// Writes past the limit fail while it lives (also as root, which file modes do not stop), with
// the signal that would end the process ignored; both are restored when it goes.

#include <sys/resource.h>

#include <csignal>

namespace ortle::desktop::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace ortle::desktop::testing
