#pragma once
// The desktop side's short host runs: a scan of one plug-in file (ortle-plughost --scan) and the
// preset listing of one class (--presets). The desktop program never loads plug-in code itself;
// each run starts the host in a work folder of its own below the plug-in work root, waits for its
// end (woken by it through a pidfd, else looking every 20 ms), kills it after the limit, always
// reaps it and removes the folder, and turns every outcome into a result or one sentence for the
// user. The result files are written by plug-in code: at most 16 MiB of them are read.
//
// Every call blocks until its child has ended; callers run them on a background thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/json/value/value.hpp"

namespace ortle::plughost {

inline constexpr std::chrono::seconds plugin_scan_limit{30};
inline constexpr std::chrono::seconds preset_listing_limit{180};
inline constexpr std::size_t listing_result_max_bytes = 16u << 20;
inline constexpr std::string_view missing_helper_text = "A 32-bit plugin, and the 32-bit helper is missing.";

// One plug-in class of a scanned file.
struct ScannedPlugin {
    std::string format;  // plugin_format_of the scanned path, "vst3" when none
    std::string path;
    std::string cid;
    std::string name;
    std::string vendor;
    std::string version;
    std::string kind;                     // plugin_kind_of the sub-categories
    std::vector<std::string> categories;  // the sub-categories split at "|", empty parts kept
    friend bool operator==(const ScannedPlugin&, const ScannedPlugin&) = default;
};

struct PresetListing {
    json::Value presets;            // the result's "presets" as it is (null when absent)
    std::vector<std::string> dirs;  // the string items of its "dirs"
};

// Where the runs keep their work folders (empty: the user's temporary folder).
struct ScanRunPlace {
    std::filesystem::path temp_folder;
};

// h = h * 31 + byte over the path's UTF-8 text, wrapping.
std::uint64_t scan_hash(std::string_view text);

// How a child ended, for the crash sentence: "exit code: 3", "exit code: 0x80000000" (top bit
// set), "signal: 11 (SIGSEGV)". `wait_status` is what waitpid gives.
std::string child_end_text(int wait_status);

// Chooses the host for the file's platform (refusing what cannot run here, a 32-bit x86 binary
// without `helper`) and scans it.
base::Result<std::vector<ScannedPlugin>> scan_plugin_file(const std::filesystem::path& host,
                                                          const std::optional<std::filesystem::path>& helper,
                                                          const std::filesystem::path& file,
                                                          std::chrono::milliseconds limit,
                                                          const ScanRunPlace& place = {});

// Runs `host --scan file --out classes.json` in the folder "scan-{h:x}" and reads its answer.
base::Result<std::vector<ScannedPlugin>> run_plugin_scan(const std::filesystem::path& host,
                                                         const std::filesystem::path& file,
                                                         std::chrono::milliseconds limit,
                                                         const ScanRunPlace& place = {});

// Runs `host --presets file --kind kind --class class --out presets.json` in the folder
// "presets-{h:x}", h the scan hash of kind, path and class joined by newlines, so that listings
// of different classes running at once never share a folder.
base::Result<PresetListing> list_plugin_presets(const std::filesystem::path& host, std::string_view kind,
                                                const std::filesystem::path& file, std::string_view class_id,
                                                std::chrono::milliseconds limit, const ScanRunPlace& place = {});

// The readers of the two result texts (exposed for the fuzz target): the classes of a scan
// result, the scan's own sentence when it reports one or is no JSON; the listing of a preset
// result, likewise.
base::Result<std::vector<ScannedPlugin>> read_scan_result(std::string_view text, const std::string& path_text,
                                                          const std::string& format);
base::Result<PresetListing> read_preset_result(std::string_view text);

}  // namespace ortle::plughost
