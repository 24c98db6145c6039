// posix_spawn with the file actions and attributes a SpawnSpec asks for.

#include "ortle/base/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include "ortle/base/safe_file.hpp"

// Passed to posix_spawn when the spec carries no environment of its own. POSIX leaves the
// declaration of this variable to the program.
extern char** environ;

namespace ortle::base {

namespace {

// Ties the init result to the object: the destructor destroys only what init set up, so
// spawn_child can return early at any step. Check made() before using get(). Copying is deleted
// because two objects would destroy the same actions.
class FileActions {
public:
    FileActions() : made_(::posix_spawn_file_actions_init(&actions_)) {}
    ~FileActions() {
        if (made_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    int made() const { return made_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    int made_;
};

class Attributes {
public:
    Attributes() : made_(::posix_spawnattr_init(&attributes_)) {}
    ~Attributes() {
        if (made_ == 0) ::posix_spawnattr_destroy(&attributes_);
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    int made() const { return made_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    int made_;
};

// The texts' C strings followed by a null pointer (the texts must outlive them).
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    // These point into the strings themselves, so neither the vector nor a string may change until
    // the spawn call is over.
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The file actions in the child's order: descriptors 0, 1, 2, then the rest closed, then the folder.
int add_file_actions(posix_spawn_file_actions_t* actions, const SpawnSpec& spec) {
    // The child performs the actions in the order they are added. A stream for 2 that names
    // descriptor 1 therefore gets whatever 1 has already become.
    for (int number = 0; number < 3; ++number) {
        const ChildStream& stream = spec.streams[static_cast<std::size_t>(number)];
        int error = 0;
        switch (stream.kind) {
        case ChildStream::Kind::inherited: break;
        case ChildStream::Kind::null:
            error = ::posix_spawn_file_actions_addopen(actions, number, "/dev/null", number == 0 ? O_RDONLY : O_WRONLY, 0);
            break;
        case ChildStream::Kind::descriptor: error = ::posix_spawn_file_actions_adddup2(actions, stream.fd, number); break;
        }
        if (error != 0) return error;
    }
    // Has to follow the copies above: with a stream taken from descriptor 7, the child first
    // copies 7 and only then closes it.
    if (const int error = ::posix_spawn_file_actions_addclosefrom_np(actions, 3); error != 0) return error;
    if (spec.folder) return ::posix_spawn_file_actions_addchdir_np(actions, spec.folder->c_str());
    return 0;
}

// Ignored signals and the signal mask survive an exec, so without this the child would inherit
// both from the calling thread and process.
int set_attributes(posix_spawnattr_t* attributes, SignalDefaults defaults) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t reset;
    if (defaults == SignalDefaults::all) {
        // SIGKILL and SIGSTOP keep their default action whatever is asked.
        sigfillset(&reset);
        sigdelset(&reset, SIGKILL);
        sigdelset(&reset, SIGSTOP);
    } else {
        sigemptyset(&reset);
        sigaddset(&reset, SIGPIPE);
    }
    if (const int error = ::posix_spawnattr_setsigmask(attributes, &none); error != 0) return error;
    if (const int error = ::posix_spawnattr_setsigdefault(attributes, &reset); error != 0) return error;
    // Group 0 makes the child the leader of a new process group whose id is its pid, apart from
    // the caller's group.
    if (const int error = ::posix_spawnattr_setpgroup(attributes, 0); error != 0) return error;
    // posix_spawn ignores the three values set above unless their flags are given here.
    return ::posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

}  // namespace

Result<pid_t> spawn_child(const SpawnSpec& spec) {
    FileActions actions;
    if (actions.made() != 0) return fail(os_error_text(actions.made()));
    if (const int error = add_file_actions(actions.get(), spec); error != 0) return fail(os_error_text(error));
    Attributes attributes;
    if (attributes.made() != 0) return fail(os_error_text(attributes.made()));
    if (const int error = set_attributes(attributes.get(), spec.signal_defaults); error != 0)
        return fail(os_error_text(error));

    // The program path is also argv[0]: "/bin/ls" with the argument "-l" gives "/bin/ls", "-l",
    // null.
    std::vector<std::string> argv_texts{spec.program.string()};
    argv_texts.insert(argv_texts.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv = pointers_to(argv_texts);
    // An absent environment and an empty one differ: absent passes on environ, while empty passes
    // just the closing null, so the child starts with no variables.
    std::vector<std::string> env_texts = spec.environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointers_to(env_texts);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and it does not search PATH.
    const int started = ::posix_spawn(&pid, spec.program.c_str(), actions.get(), attributes.get(), argv.data(),
                                      spec.environment ? envp.data() : environ);
    if (started != 0) return fail(os_error_text(started));
    return pid;
}

}  // namespace ortle::base
