/*
 * Copies a folder tree by recursion, after one check on resolved paths that the destination
 * doesn't lie in the source. copy_folder makes that check once for the whole tree, and copy_tree
 * then does the work, calling itself for sub-folders. Without the check, a copy into itself could
 * keep meeting the folders it has just made.
 */
#include "app/copy_folder.hpp"

#include <system_error>

#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

base::Result<void> os_failure(const std::error_code& ec) { return base::fail(base::os_error_text(ec.value())); }

// True when `inner` is `outer` or lies below it (both absolute and free of "." and "..").
bool within(const fs::path& inner, const fs::path& outer) {
    // Whole path elements are compared, not characters, so /a/bc isn't within /a/b, while /a/b/c
    // and /a/b itself are.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty last element of a path ending in "/"
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

base::Result<void> copy_tree(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return os_failure(ec);
    fs::directory_iterator it(source, ec);
    if (ec) return os_failure(ec);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return os_failure(ec);
        const fs::path& item = it->path();
        const fs::path target = destination / item.filename();
        // symlink_status looks at the entry itself; status would follow a link and the test below
        // would never see one.
        const fs::file_status status = fs::symlink_status(item, ec);
        if (ec) return os_failure(ec);
        if (fs::is_symlink(status))
            return base::fail(base::fill("{} is a link; a plug-in folder can't hold links.", item.string()));
        if (fs::is_directory(status)) {
            ORTLE_TRY(copy_tree(item, target));
            continue;
        }
        fs::copy_file(item, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return os_failure(ec);
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops without
    // reaching the check at its top and the error is reported here.
    if (ec) return os_failure(ec);
    return {};
}

}  // namespace

base::Result<void> copy_folder(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    const fs::path real_source = fs::canonical(source, ec);
    if (!ec) {
        std::error_code dest_ec;
        // weakly_canonical resolves the part of the path that exists and keeps the rest, so a
        // destination not yet made can be compared, and one that leads into the source through a
        // link is still found.
        const fs::path real_destination = fs::weakly_canonical(fs::absolute(destination, dest_ec), dest_ec);
        if (!dest_ec && within(real_destination, real_source))
            return base::fail(base::fill("{} lies inside {}: a folder can't be copied into itself.",
                                         destination.string(), source.string()));
    }
    return copy_tree(source, destination);
}

}  // namespace ortle::desktop
