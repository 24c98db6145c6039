/*
 * Answers a slot's preset request from a mutex-guarded map that is mirrored in a JSON file, and
 * fills that map from listing threads. A request looks up the slot's plug-in, locks the cache,
 * which loads the file on first use, and returns a fresh entry at once. Otherwise it marks the key
 * pending and hands a job to a new thread. That thread runs the lister without the lock, then
 * retakes it to clear the key, store the entry and rewrite the file, and announces the outcome
 * once the lock is released. The pending set is what keeps two listings of one plug-in from
 * running together.
 */
#include "plugins/listings/preset_cache.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "app/app.hpp"
#include "app/folders.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/json/write/writer_impl.hpp"
#include "ortle/plughost/bundle/plugin_files.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// A cache file larger than this is not read: it cannot be one this program wrote for any
// plausible set of plug-ins, and reading it whole would take unbounded memory.
constexpr std::uintmax_t kMaxCacheFileBytes = 64u << 20;

// The field name is passed in only for the error sentence. Anything that as_u64 does not yield,
// such as a text, is refused rather than converted.
base::Result<std::uint64_t> whole_of(const json::Buffered& value, std::string_view what) {
    if (const std::uint64_t* u = value.as_u64()) return *u;
    return base::fail(base::fill("\"{}\" is not a whole number of 0 or more.", what));
}

// One malformed pair fails the whole array, since an entry with a folder silently dropped could
// pass as fresh when that folder has changed.
base::Result<std::vector<PresetFolderStamp>> dirs_of(const json::Buffered& value) {
    const json::Buffered::Seq* items = value.as_seq();
    if (items == nullptr) return base::fail("\"dirs\" is not an array.");
    std::vector<PresetFolderStamp> dirs;
    dirs.reserve(items->size());
    for (const json::Buffered& item : *items) {
        const json::Buffered::Seq* pair = item.as_seq();
        // The null and size tests must come first: the later operands index the pair, and the
        // lines below read both of its elements.
        if (pair == nullptr || pair->size() != 2 || (*pair)[0].as_string() == nullptr)
            return base::fail("A folder of \"dirs\" is not a [path, seconds] pair.");
        ORTLE_TAKE(seconds, whole_of((*pair)[1], "dirs"));
        dirs.push_back({*(*pair)[0].as_string(), seconds});
    }
    return dirs;
}

// Both accepted shapes are reduced to four pointers in the order of `names`, so index 2 means
// "dirs" whether it came from an object member or from the third array element. The pointers refer
// into `value`, which has to outlive them.
base::Result<PresetCacheEntry> entry_of(const json::Buffered& value, std::string_view key) {
    const json::Buffered* parts[4] = {nullptr, nullptr, nullptr, nullptr};
    static constexpr std::string_view names[4] = {"size", "modified", "dirs", "presets"};
    if (const json::Buffered::Seq* items = value.as_seq()) {
        if (items->size() != 4) return base::fail(base::fill("The entry {} does not have 4 values.", key));
        for (std::size_t i = 0; i < 4; ++i) parts[i] = &(*items)[i];
    } else if (const json::Buffered::Map* members = value.as_map()) {
        for (const auto& [name, member] : *members) {
            for (std::size_t i = 0; i < 4; ++i) {
                if (name != names[i]) continue;
                // A slot that is already filled means the member appeared before. For example, a
                // second "size" finds parts[0] set and fails the entry instead of overriding the
                // first.
                if (parts[i] != nullptr) return base::fail(base::fill("The entry {} repeats \"{}\".", key, name));
                parts[i] = &member;
            }
        }
        for (std::size_t i = 0; i < 4; ++i)
            if (parts[i] == nullptr) return base::fail(base::fill("The entry {} has no \"{}\".", key, names[i]));
    } else {
        return base::fail(base::fill("The entry {} is neither an object nor an array.", key));
    }
    PresetCacheEntry entry;
    ORTLE_TAKE(size, whole_of(*parts[0], "size"));
    ORTLE_TAKE(modified, whole_of(*parts[1], "modified"));
    ORTLE_TAKE(dirs, dirs_of(*parts[2]));
    entry.size = size;
    entry.modified = modified;
    entry.dirs = std::move(dirs);
    entry.presets = parts[3]->to_value();
    return entry;
}

// Nobody can join the thread, so `work` must own, or point to something that outlives it,
// everything it uses.
base::Result<void> start_detached(std::function<void()> work) {
    ORTLE_TAKE(thread, base::start_thread("preset-index", std::move(work)));
    thread.detach();
    return {};
}

}  // namespace

// The returned hold keeps the mutex for as long as the caller keeps the result, and `data` may be
// used only during that time. A load from disk also happens under the mutex, so other callers wait
// for it.
PresetCache::Locked PresetCache::lock(const std::optional<fs::path>& wanted) {
    std::unique_lock hold(mutex_);
    if (!loaded_ || data_.path != wanted) {
        // The old entries belong to another file and are replaced, not merged; otherwise the next
        // save would write them into the new one.
        data_.entries = wanted ? load_preset_cache_file(*wanted) : PresetCacheEntries{};
        data_.path = wanted;
        loaded_ = true;
    }
    return Locked{std::move(hold), data_};
}

// A function-local static is initialised once even when several threads make the first call
// together.
PresetCache& process_preset_cache() {
    // Never destroyed: a listing thread may still finish while the process exits.
    static PresetCache* cache = new PresetCache;
    return *cache;
}

// The class id is part of the key because one file can hold several plug-ins. Format "clap", path
// "/p/a.clap" and cid "x" give "clap|/p/a.clap|x".
std::string preset_cache_key(const project::PluginRef& plugin) {
    return base::fill("{}|{}|{}", plugin.format, plugin.path, plugin.cid);
}

// Reading is all or nothing: a single faulty entry fails the text, and load_preset_cache_file then
// starts with no entries.
base::Result<PresetCacheEntries> read_preset_cache(std::string_view text) {
    ORTLE_TAKE(parsed, json::parse_buffered_text(text));
    const json::Buffered::Map* members = parsed.as_map();
    if (members == nullptr) return base::fail("The preset cache is not a JSON object.");
    PresetCacheEntries entries;
    for (const auto& [key, value] : *members) {
        ORTLE_TAKE(entry, entry_of(value, key));
        entries[key] = std::move(entry);  // a repeated key keeps its last entry
    }
    return entries;
}

std::string write_preset_cache(const PresetCacheEntries& entries) {
    std::string out;
    json::TextWriter<false> w(out);
    w.begin_object();
    for (const auto& [key, entry] : entries) {
        w.key(key);
        w.begin_object();
        w.key("size");
        w.u64(entry.size);
        w.key("modified");
        w.u64(entry.modified);
        w.key("dirs");
        w.begin_array();
        for (const PresetFolderStamp& dir : entry.dirs) {
            w.begin_array();
            w.string(dir.path);
            w.u64(dir.seconds);
            w.end_array();
        }
        w.end_array();
        w.key("presets");
        json::write_value(w, entry.presets);
        w.end_object();
    }
    w.end_object();
    return out;
}

PresetCacheEntries load_preset_cache_file(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The size is tested before anything is read, and the text's length again afterwards, because
    // the file can grow in between.
    if (ec || size > kMaxCacheFileBytes) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || text.size() > kMaxCacheFileBytes) return {};
    auto entries = read_preset_cache(text);
    return entries ? std::move(*entries) : PresetCacheEntries{};
}

void save_preset_cache(const PresetCacheData& data) {
    if (!data.path) return;
    std::error_code ec;
    if (data.path->has_parent_path()) fs::create_directories(data.path->parent_path(), ec);
    const std::string text = write_preset_cache(data.entries);
    fs::path temporary = *data.path;
    // Only the last extension is replaced, so "preset-cache.json" gives "preset-cache.json.tmp" in
    // the same folder.
    temporary.replace_extension("json.tmp");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    (void)base::write_file_safely(*data.path, temporary, {bytes, text.size()});
}

std::optional<PresetFolderStamp> stamp_preset_folder(const fs::path& folder) {
    struct stat info {};
    // A negative time is refused because the cast to unsigned would wrap it: -1 would become
    // 18446744073709551615.
    if (::stat(folder.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
    return PresetFolderStamp{base::decode_utf8_lossy(folder.native()), static_cast<std::uint64_t>(info.st_mtim.tv_sec)};
}

// A folder that has vanished or cannot be examined makes the entry stale, just as a changed time
// does. With no recorded folders, the plug-in file's stamp alone decides.
bool preset_entry_fresh(const PresetCacheEntry& entry, const fs::path& plugin_path) {
    const auto stamp = plughost::plugin_file_stamp(plugin_path);
    if (!stamp || stamp->size != entry.size || stamp->modified != entry.modified) return false;
    for (const PresetFolderStamp& dir : entry.dirs) {
        const auto now = stamp_preset_folder(dir.path);
        if (!now || now->seconds != dir.seconds) return false;
    }
    return true;
}

std::optional<PluginPreset> read_plugin_preset(const json::Value& element) {
    const json::Value* id = element.get("id");
    if (id == nullptr || !id->is_string()) return std::nullopt;
    PluginPreset preset;
    preset.id = *id->as_string();
    if (const json::Value* name = element.get("name"); name != nullptr && name->is_string())
        preset.name = std::string(base::trim_white_space(*name->as_string()));
    if (const json::Value* bank = element.get("bank"); bank != nullptr && bank->is_string())
        preset.bank = *bank->as_string();
    return preset;
}

// Unlike the cache reader, this drops an unreadable element and keeps the others, so one bad
// preset does not hide the rest.
std::vector<PluginPreset> read_plugin_presets(const json::Value& presets) {
    std::vector<PluginPreset> out;
    if (const json::Array* items = presets.as_array())
        for (const json::Value& item : *items)
            if (auto preset = read_plugin_preset(item)) out.push_back(std::move(*preset));
    return out;
}

PresetIndexing app_preset_indexing(const App& app, PresetLister list) {
    PresetIndexing indexing;
    // Without a data folder the path stays empty: listings are then kept in memory only, as
    // save_preset_cache returns at once.
    if (auto folder = app_data_folder(app.environment())) indexing.file = *folder / "preset-cache.json";
    indexing.list = std::move(list);
    // The announcing step keeps a bare pointer and is called from the listing thread, so the
    // application must outlive running listings.
    const App* handle = &app;
    indexing.announce = [handle](const PresetsReady& ready) { handle->emit(kPluginPresetsReady, ready); };
    return indexing;
}

base::Result<PluginPresetsAnswer> plugin_presets_body(PluginSlotTable& table, std::string_view key,
                                                      std::optional<bool> refresh, const PresetIndexing& indexing) {
    const std::optional<project::PluginRef> plugin = table.slot_plugin_ref(key);
    if (!plugin) return base::fail(base::fill("No plugin is running in slot {}.", key));
    // Answered before the cache is touched, so no key is made pending and no host is looked for.
    if (plugin->format == "fake") return PluginPresetsAnswer{};

    const std::string cache_key = preset_cache_key(*plugin);
    PresetCache& cache = indexing.cache != nullptr ? *indexing.cache : process_preset_cache();
    // Held until the function returns, so that testing the entry, testing the pending key and
    // starting the listing are one step; two simultaneous requests cannot both start one.
    auto locked = cache.lock(indexing.file);
    PluginPresetsAnswer answer;
    if (const auto it = locked.data.entries.find(cache_key); it != locked.data.entries.end()) {
        // Filled before freshness is tested, so a stale entry's presets still go out. With
        // `refresh` true, even a fresh entry gives its presets together with indexing true.
        answer.presets = read_plugin_presets(it->second.presets);
        if (!refresh.value_or(false) && preset_entry_fresh(it->second, plugin->path)) return answer;
    }
    answer.indexing = true;
    if (locked.data.pending.contains(cache_key)) return answer;

    // A failure here returns before the key becomes pending, so there is nothing to undo.
    ORTLE_TAKE(host, check_loadable_locked(table, *plugin));

    locked.data.pending.insert(cache_key);
    // The job holds its own copies, including a string made from the `key` view, because the
    // thread runs on after this call has returned.
    PresetListingJob job{plugin->path, std::move(host), plugin->format, plugin->cid, cache_key, std::string(key)};
    PresetIndexing carried = indexing;
    // Fixes the cache chosen above for the thread, so the pending key is erased from the same
    // cache it was inserted into. A cache given by the caller must outlive the thread.
    carried.cache = &cache;
    auto work = [job = std::move(job), carried = std::move(carried)] { preset_cache_thread(job, carried); };
    // A custom `start` must not run the work on the calling thread: the cache's mutex is still
    // held here and the work locks it again.
    auto started = indexing.start ? indexing.start(std::move(work)) : start_detached(std::move(work));
    if (!started) {
        // The listing never runs: the key must not stay pending, or the plug-in would answer
        // "indexing" for good.
        locked.data.pending.erase(cache_key);
        return base::fail(std::move(started).error());
    }
    return answer;
}

void preset_cache_thread(const PresetListingJob& job, const PresetIndexing& indexing) {
    // Taken before the listing runs: if the plug-in file is replaced meanwhile, the stored stamp
    // no longer matches and the next request lists again. Taken afterwards, it would pass the old
    // presets off as the new file's.
    const auto stamp = plughost::plugin_file_stamp(job.plugin_path);
    base::Result<PresetListing> listing =
        indexing.list ? indexing.list(job.host, job.format, job.plugin_path.string(), job.cid, kPresetListingSeconds)
                      : base::Result<PresetListing>(base::fail("Listing presets is not possible in this build."));
    {
        PresetCache& cache = indexing.cache != nullptr ? *indexing.cache : process_preset_cache();
        auto locked = cache.lock(indexing.file);
        // Cleared on failure too, so that a later request can try again. A failed listing leaves
        // any older entry in place.
        locked.data.pending.erase(job.cache_key);
        if (listing) {
            PresetCacheEntry entry;
            if (stamp) {
                entry.size = stamp->size;
                entry.modified = stamp->modified;
            }
            // The folders are known only once the listing has ended, so they are dated here. One
            // that cannot be dated is left out and plays no part in later freshness tests.
            for (const std::string& dir : listing->dirs)
                if (auto dated = stamp_preset_folder(dir)) entry.dirs.push_back(std::move(*dated));
            entry.presets = std::move(listing->presets);
            locked.data.entries[job.cache_key] = std::move(entry);
            // Saved while the lock is held, so two listings ending together cannot write the same
            // temporary file at once.
            save_preset_cache(locked.data);
        }
    }
    // Reached with the lock released, so whoever receives the event can request the presets
    // straight away and find the result already stored.
    if (!indexing.announce) return;
    PresetsReady ready{job.slot_key, listing ? std::nullopt : std::optional<std::string>(listing.error())};
    indexing.announce(ready);
}

}  // namespace ortle::desktop
