#pragma once
// What a plug-in file on disk is, before anything is loaded: its format, the kind of a scanned
// class, the binary inside a bundle folder, the processor and system that binary was built for,
// whether it can run on this computer (Linux on x86-64), and the stamp that keeps a cached scan.
// Every operation only reads the file system and never fails: what cannot be read gives none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ortle::plughost {

// "vst3", "clap", "lv2" or "vst2" (for "dll" and "so") by the path's extension, lower-cased in
// ASCII; none for any other extension, one that is not UTF-8, or a name without one.
std::optional<std::string> plugin_format_of(const std::filesystem::path& path);

// "instrument" when a "|"-separated part of the sub-categories is "instrument", else "effect"
// when one is "fx" (both whole parts, ASCII case ignored), else "other".
std::string plugin_kind_of(std::string_view sub_categories);

// Contents/x86_64-win/<name>, then Contents/x86-win/<name>: the first existing file.
std::optional<std::filesystem::path> windows_bundle_binary(const std::filesystem::path& bundle);

// Contents/MacOS/<CFBundleExecutable of Contents/Info.plist>, then Contents/MacOS/<stem>, then
// the first file of Contents/MacOS by path.
std::optional<std::filesystem::path> mac_bundle_binary(const std::filesystem::path& bundle);

// For x86_64-linux, then aarch64-linux: Contents/<folder>/<stem>.so, else the first ".so" file of
// that folder by path.
std::optional<std::filesystem::path> linux_bundle_binary(const std::filesystem::path& bundle);

// The trimmed text of the <string> element right after <key>key</key> in a plist read as plain
// text; none when absent, empty, "." or "..", or holding "/" or "\".
std::optional<std::string> plist_string_value(std::string_view plist, std::string_view key);

// The binary whose stamp stands for the plug-in: <path>/Contents/x86_64-linux/<stem>.so for an
// existing folder (whether or not that file exists), else the path itself.
std::filesystem::path bundle_binary_path(const std::filesystem::path& path);

// "linux-x64", "linux-x86", "linux-arm64", "linux-other" (ELF), "x64", "x86", "arm64" (PE),
// "mac-x64", "mac-arm64", "mac-universal", "mac-other" (64-bit thin or fat Mach-O) from the
// file's header; none for anything else or a file that cannot be read.
std::optional<std::string> binary_platform_tag(const std::filesystem::path& file);

// The platform tag of a plug-in: of the first binary an LV2 bundle's manifest names; of a plain
// file itself; of a bundle folder's binary found for Linux, then Windows, then Mac.
std::optional<std::string> plugin_binary_arch(const std::filesystem::path& path);

// Why a binary with this tag cannot run here (Linux on x86-64), or none when it can or the tag
// is unknown. 32-bit x86 Linux binaries are refused by the scan's own rule, not here.
std::optional<std::string> cannot_run_reason(const std::optional<std::string>& tag);

// Size in bytes and last-write time in whole seconds since 1970 of a plug-in's binary.
struct PluginStamp {
    std::uint64_t size = 0;
    std::uint64_t modified = 0;
    friend bool operator==(const PluginStamp&, const PluginStamp&) = default;
};

// The stamp of the first binary an LV2 bundle's manifest names, or of bundle_binary_path for
// other formats; none when that file cannot be read or was last written before 1970.
std::optional<PluginStamp> plugin_file_stamp(const std::filesystem::path& path);

}  // namespace ortle::plughost
