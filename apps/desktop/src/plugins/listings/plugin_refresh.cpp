#include "plugins/listings/plugin_refresh.hpp"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "app/document_names.hpp"
#include "app/text_bytes.hpp"
#include "audio/audio_state.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "ortle/plughost/client/scan_runs.hpp"
#include "ortle/plughost/scan/scan_folders.hpp"
#include "plugins/builtin_plugins.hpp"
#include "plugins/plugin_host.hpp"
#include "plugins/shipped_manifest.hpp"
#include "plugins/slots/slot_requests.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

bool is_bundle_extension(const fs::path& path) {
    const std::string extension = path.extension().string();
    if (extension.size() < 2 || !base::is_valid_utf8(extension)) return false;
    std::string lower = extension.substr(1);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "vst3" || lower == "clap" || lower == "lv2";
}

}  // namespace

std::vector<fs::path> plugin_scan_folders(const PluginsData& state, const PluginPlaces& places) {
    return plughost::scan_folder_list(builtin_plugins_dir(places.resources), bundled_plugins_dir(places.env, places.resources),
                                      standard_plugin_folders(places.env), state.folders);
}

void walk_plugin_folder(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    if (depth > plugin_walk_depth) return;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) return;
        const fs::path& path = it->path();
        if (is_bundle_extension(path)) {
            found.push_back(path);
            continue;
        }
        std::error_code kind_error;
        const fs::file_status status = fs::status(path, kind_error);
        if (kind_error) continue;
        if (fs::is_regular_file(status) && plughost::plugin_format_of(path) == "vst2") {
            found.push_back(path);
        } else if (fs::is_directory(status)) {
            walk_plugin_folder(path, depth + 1, found);
        }
    }
}

std::vector<fs::path> collect_plugin_files(const std::vector<fs::path>& folders) {
    std::vector<fs::path> found;
    for (const fs::path& folder : folders) walk_plugin_folder(folder, 0, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<FileEntry> refresh_scan_cache(std::vector<FileEntry> old, const std::vector<fs::path>& files, bool retry,
                                          const PluginScanStep& scan, const PluginProgressStep& progress,
                                          const std::atomic<bool>* stop, std::size_t workers,
                                          const PluginScannedStep& scanned) {
    // The old entries ordered by path, a path's entries kept in cache order. A cache that a
    // refresh wrote is in that order already, and the found files come sorted, so a path is
    // nearly always found at the cursor, just after the previous path's entries; anything else
    // is looked up by bisection.
    const auto by_path_order = [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; };
    if (!std::is_sorted(old.begin(), old.end(), by_path_order)) std::stable_sort(old.begin(), old.end(), by_path_order);
    std::size_t cursor = 0;
    // The entries of one path: [first, last) in `old`, empty when none.
    const auto entries_of = [&](std::string_view path) -> std::pair<std::size_t, std::size_t> {
        std::size_t first = cursor;
        if (first >= old.size() || old[first].path != path) {
            const auto at = std::lower_bound(old.begin(), old.end(), path,
                                             [](const FileEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
            first = static_cast<std::size_t>(at - old.begin());
            if (first == old.size() || old[first].path != path) return {0, 0};
        }
        std::size_t last = first + 1;
        while (last < old.size() && old[last].path == path) ++last;
        cursor = last;
        return {first, last};
    };
    // First every file's stamp is read and matched, with `old` left whole (the lookups above
    // need its paths); then the kept entries are moved out of it, so that an unchanged file costs
    // its stamp and a lookup and nothing is copied or decoded for it.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> kept;  // per kept file, in file order: its entry in `old`
    kept.reserve(std::min(files.size(), old.size()));
    struct ToScan {
        const fs::path* file;
        plughost::PluginStamp stamp;
    };
    std::vector<ToScan> to_scan;
    for (const fs::path& file : files) {
        const std::optional<plughost::PluginStamp> stamp = plughost::plugin_file_stamp(file);
        if (!stamp) continue;
        // Cached paths are text; a path that is valid UTF-8 (nearly all) is its own text, so
        // only a path not found as it stands is decoded.
        auto [first, last] = entries_of(file.native());
        if (first == last) std::tie(first, last) = entries_of(path_text(file));
        std::size_t match = none;
        for (std::size_t i = first; i < last; ++i) {
            if (old[i].size == stamp->size && old[i].modified == stamp->modified) {
                match = i;
                break;
            }
        }
        if (match != none && !(retry && old[match].error)) kept.push_back(match);
        else to_scan.push_back({&file, *stamp});
    }
    std::vector<FileEntry> fresh;
    fresh.reserve(kept.size() + to_scan.size());
    // A file listed twice keeps its entry twice: the second is a copy of the first one moved.
    std::vector<std::size_t> moved_to(old.size(), none);
    for (const std::size_t k : kept) {
        if (moved_to[k] == none) {
            moved_to[k] = fresh.size();
            fresh.push_back(std::move(old[k]));
        } else {
            fresh.push_back(FileEntry(fresh[moved_to[k]]));
        }
    }
    const std::uint64_t total = to_scan.size();
    // Up to `workers` files are scanned at once, each in a child of its own; the progress and
    // `scanned` steps are called one at a time, a file is taken and its progress told in one
    // step (so that progress comes in file order), and the entries land in file order whatever
    // order the scans end in.
    std::vector<std::optional<FileEntry>> results(to_scan.size());
    std::size_t next = 0;
    std::mutex steps;
    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard hold(steps);
                if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
                if (next >= to_scan.size()) return;
                i = next++;
                if (progress) progress(i, total, *to_scan[i].file);
            }
            const ToScan& item = to_scan[i];
            FileEntry entry{path_text(*item.file), item.stamp.size, item.stamp.modified, {}, std::nullopt};
            auto found = scan(*item.file);
            if (found) entry.plugins = std::move(*found);
            else entry.error = std::move(found).error();
            const std::lock_guard hold(steps);
            if (scanned) scanned(entry);
            results[i] = std::move(entry);
        }
    };
    // This thread is one of the workers; a helper thread that cannot start leaves its share to
    // the others.
    std::vector<base::Thread> helpers;
    for (std::size_t i = 1; i < std::min<std::size_t>(workers, to_scan.size()); ++i)
        if (auto helper = base::start_thread("plugin-scan", work)) helpers.push_back(std::move(*helper));
    work();
    for (base::Thread& helper : helpers) (void)helper.join();
    for (std::optional<FileEntry>& entry : results)
        if (entry) fresh.push_back(std::move(*entry));
    // `old` is in path order, so kept entries taken from it in rising order are too, and with
    // nothing scanned (the usual refresh) no path needs comparing.
    if (!to_scan.empty() || !std::is_sorted(kept.begin(), kept.end())) {
        if (!std::is_sorted(fresh.begin(), fresh.end(), by_path_order)) std::stable_sort(fresh.begin(), fresh.end(), by_path_order);
    }
    return fresh;
}

std::size_t plugin_scan_workers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return static_cast<std::size_t>(std::clamp(usable, 1, 8));
}

PluginScanStep host_scan_step(const fs::path& host, const std::optional<fs::path>& helper) {
    return [host, helper](const fs::path& file) -> base::Result<std::vector<PluginInfo>> {
        ORTLE_TAKE(scanned, plughost::scan_plugin_file(host, helper, file, plughost::plugin_scan_limit));
        std::vector<PluginInfo> plugins;
        plugins.reserve(scanned.size());
        for (plughost::ScannedPlugin& p : scanned) {
            plugins.push_back(PluginInfo{std::move(p.format), std::move(p.path), std::move(p.cid), std::move(p.name),
                                         std::move(p.vendor), std::move(p.version), std::move(p.kind),
                                         std::move(p.categories)});
        }
        return plugins;
    };
}

namespace {

// A scan made plug-ins known that failed slots of the open song lacked: the song is pushed
// again, which starts them. Called without the Plugins lock (the push takes Docs and Audio,
// which come before it).
void start_relisted_slots(const App& app, PluginSlots* slots) {
    if (slots == nullptr || !slots->take_relisted_failures()) return;
    auto* docs = app.states().find<Docs>();
    auto* audio = app.states().find<Audio>();
    if (docs != nullptr && audio != nullptr) push_open_song_again(*docs, *audio);
}

void add_known(std::vector<KnownPlugin>& known, const FileEntry& entry) {
    for (const PluginInfo& info : entry.plugins) known.push_back({info.format, info.cid, info.path});
}

}  // namespace

base::Result<PluginList> refresh_plugins(const App& app, Plugins& plugins, PluginSlots* slots, const PluginPlaces& places,
                                         bool retry, PluginScanStep scan) {
    std::size_t workers = 1;
    if (!scan) {
        ORTLE_TAKE(host, plugin_host_path());
        scan = host_scan_step(host, plugin_host_for());
        workers = plugin_scan_workers();
    }
    std::vector<FileEntry> old;
    std::vector<fs::path> folders;
    {
        const std::lock_guard lock(plugins.mutex);
        load_plugin_cache(plugins.data, places.env);
        if (plugins.data.scanning) return base::fail(std::string(scan_running_text));
        plugins.data.scanning = true;
        // The one copy the refresh makes: the list answers from the stored cache meanwhile, and
        // the refresh moves the entries it keeps out of this copy.
        old = plugins.data.entries;
        folders = plugin_scan_folders(plugins.data, places);
    }
    // What the slots know while the scan runs: the stored cache's plug-ins, and each scanned
    // file's as soon as it is in, so that a song opened before the first scan ends gets its
    // plug-ins as they are found.
    std::vector<KnownPlugin> known;
    if (slots != nullptr)
        for (const FileEntry& entry : old) add_known(known, entry);
    const PluginScannedStep found = [&](const FileEntry& entry) {
        if (slots == nullptr || entry.plugins.empty()) return;
        add_known(known, entry);
        slots->set_known_plugins(known);
        start_relisted_slots(app, slots);
    };
    // The scan itself runs without the lock: the list answers from the old cache meanwhile.
    base::Result<std::vector<FileEntry>> fresh = [&]() -> base::Result<std::vector<FileEntry>> {
        try {
            return refresh_scan_cache(std::move(old), collect_plugin_files(folders), retry, scan,
                                      [&app](std::uint64_t done, std::uint64_t total, const fs::path& file) {
                                          emit_scan_progress(app, done, total, file);
                                      },
                                      &plugins.stopping, workers, found);
        } catch (const std::exception& e) {
            return base::fail(std::string("The plugin scan failed: ") + e.what());
        }
    }();
    PluginList list;
    {
        const std::lock_guard lock(plugins.mutex);
        plugins.data.scanning = false;
        if (!fresh) return base::fail(std::move(fresh).error());
        plugins.data.entries = std::move(*fresh);
        (void)save_plugin_cache(plugins.data);
        if (slots != nullptr) publish_scanned_plugins(plugins.data, *slots);
        list = plugin_list_of(plugins.data, places);
    }
    start_relisted_slots(app, slots);
    app.emit(kPluginsChanged, list);
    return list;
}

}  // namespace ortle::desktop
