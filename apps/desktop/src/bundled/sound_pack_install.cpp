/*
 * Installs a sound pack by reading its list from the zip, then taking the listed files in order:
 * check the path, find the member, stream it through a digest into a temporary file, put that in
 * place. The helpers bring names and paths to a comparable form for the refusal rules. The first
 * failure ends the run with its sentence, so files later in the list are not reached.
 */
#include "bundled/sound_pack_install.hpp"

#include <array>
#include <set>
#include <system_error>
#include <vector>

#include "plugins/plain_path.hpp"
#include "bundled/sound_pack_manifest.hpp"
#include "ortle/base/plain_file.hpp"
#include "ortle/base/sha256.hpp"
#include "packs/pack_records.hpp"
#include "packs/pack_zip.hpp"

namespace ortle::desktop {

namespace fs = std::filesystem;

namespace {

// Folds A to Z only, whatever the locale, so the bytes of UTF-8 names pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `suffix` must already be in lower case, since only the name's letters are folded: "Synth.DLL"
// matches ".dll".
bool ends_with_lower(std::string_view name, std::string_view suffix) {
    // A shorter name would make the subtraction below wrap around and index outside the name.
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (lower(name[name.size() - suffix.size() + i]) != suffix[i]) return false;
    return true;
}

// A program or plug-in binary by its name: a shared library (also "libx.so.1"), a CLAP, a
// Windows program or library, a macOS library, a VST3 file.
bool is_binary_name(std::string_view name) {
    static constexpr std::array<std::string_view, 6> kSuffixes = {".so", ".clap", ".dll", ".dylib", ".exe", ".vst3"};
    for (const std::string_view suffix : kSuffixes)
        if (ends_with_lower(name, suffix)) return true;
    // A versioned library such as "libx.so.1" ends in none of the suffixes, so ".so." is looked
    // for anywhere in the name.
    std::string folded;
    for (const char c : name) folded += lower(c);
    return folded.find(".so.") != std::string::npos;
}

// The path's names joined by "/", so that "a//./b" and "a\b" compare as "a/b".
std::string normal_form(std::string_view path) {
    std::string joined;
    for (const std::string_view part : plain_components(path)) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined;
}

// Every path the installed packs of `folder` list: their set files, links and executables.
std::set<std::string, std::less<>> installed_pack_paths(const fs::path& folder) {
    std::set<std::string, std::less<>> paths;
    for (const PackManifest& record : installed_packs(folder)) {
        for (const std::string& path : pack_file_paths(record.sets)) paths.insert(normal_form(path));
        for (const PackLink& link : record.links) paths.insert(normal_form(link.path));
        for (const std::string& path : record.executables) paths.insert(normal_form(path));
    }
    return paths;
}

}  // namespace

bool sound_pack_may_write(std::string_view path) {
    const auto parts = plain_components(path);
    if (parts.empty()) return true;  // names the folder itself: nothing can be written there
    if (parts.front() == kPackRecordsFolder) return false;
    // The first is a prefix test, so ".staging-7/a" is refused; ".downloads" has to be the whole
    // first name.
    if (parts.front().starts_with(".staging-") || parts.front() == ".downloads") return false;
    // These names count only directly in the folder; the same name deeper down is not refused
    // here.
    if (parts.size() == 1)
        for (const std::string_view kept : kPackBookkeepingFiles)
            if (parts.front() == kept) return false;
    // Folder names are tested as well as the last one, so "x.clap/a.preset" is refused for its
    // first name.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        // A path that ends in the ".vst3" name would write the plug-in itself and is left to the
        // binary name test below.
        if (ends_with_lower(parts[i], ".vst3") && !last) {
            // Inside a VST3 bundle only its "Contents/Resources" may change: the binary folders
            // ("Contents/x86_64-linux", "Contents/MacOS", …) hold what the host loads.
            if (parts[i + 1] != "Contents") continue;
            // Something must follow "Resources": "X.vst3/Contents/Resources" alone is refused.
            if (i + 2 < parts.size() && parts[i + 2] == "Resources" && i + 3 < parts.size()) {
                // With the loop's own step this resumes just after "Resources": from i = 0 in
                // "X.vst3/Contents/Resources/a.so" to i = 3, where "a.so" is still refused as a
                // binary.
                i += 2;
                continue;
            }
            return false;
        }
        if (is_binary_name(parts[i])) return false;
    }
    return true;
}

base::Result<SoundPackResult> install_sound_pack_into(const std::optional<fs::path>& destination, const fs::path& path) {
    if (!destination) return base::fail(std::string(kNoPluginsFolderText));
    auto opened = StreamedZip::open(path);
    if (!opened) {
        if (opened.error().not_a_zip) return base::fail("That isn't a Tunvale sound pack.");
        return base::fail("Could not open the sound pack: " + opened.error().text);
    }
    const StreamedZip& zip = *opened;
    const auto list_entry = zip.find("pack.json");
    if (!list_entry) return base::fail("That isn't a Tunvale sound pack (no pack.json).");
    auto list_bytes = zip.read_small(*list_entry, 16u * 1048576u);
    if (!list_bytes) {
        if (list_bytes.error().cannot_open) return base::fail("That isn't a Tunvale sound pack (no pack.json).");
        return base::fail(std::move(list_bytes).error().text);
    }
    auto manifest = sound_pack::parse_sound_pack_manifest(*list_bytes);
    if (!manifest) return base::fail("The sound pack's list is damaged: " + manifest.error());

    // Gathered once before the first write and held in normal form, so the lookup below must
    // normalise the pack's path too.
    const auto protected_paths = installed_pack_paths(*destination);
    std::vector<char> buffer(kPackChunk);
    SoundPackResult result{manifest->pack, 0};
    for (const sound_pack::PackFile& file : manifest->files) {
        if (!is_plain_relative_path(file.path))
            return base::fail("The sound pack names a file outside its folder: " + file.path);
        if (!sound_pack_may_write(file.path) || protected_paths.contains(normal_form(file.path)))
            return base::fail("The sound pack may not replace " + file.path + ".");
        fs::path target = *destination;
        for (const std::string_view part : plain_components(file.path)) target /= std::string(part);
        // The member is looked up by the path as the list writes it, not by its normal form.
        const auto entry = zip.find(file.path);
        if (!entry) return base::fail("The sound pack is missing " + file.path + ".");
        const auto declared = zip.declared_size(*entry);
        if (!declared) return base::fail("The sound pack is missing " + file.path + ".");
        const std::string too_large = file.path + " in the sound pack is larger than 1 GiB.";
        // Refused before any folder or temporary file is made for it; a size of exactly the limit
        // passes.
        if (*declared > kSoundPackFileLimit) return base::fail(too_large);

        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return base::fail(ec.message());
        base::BesideFile out;
        if (auto made = out.make(target, "sound"); !made)
            return base::fail("Could not write " + target.string() + ": " + made.error());
        base::Sha256 digest;
        // The callback can only answer false to stop the stream, so the reason is kept here and
        // looked at before the stream's own result.
        std::optional<std::string> write_error;
        auto streamed = zip.stream(*entry, buffer, [&](std::string_view piece) {
            digest.update(piece);
            if (auto written = out.write(piece); !written) {
                write_error = written.error();
                return false;
            }
            return true;
        });
        if (write_error) return base::fail("Could not write " + target.string() + ": " + *write_error);
        if (!streamed) {
            if (streamed.error().cannot_open) return base::fail("The sound pack is missing " + file.path + ".");
            return base::fail(std::move(streamed).error().text);
        }
        if (!digest_matches(base::hex_string(digest.finish()), file.sha256))
            return base::fail(file.path + " in the sound pack is damaged (checksum). Download the pack again.");
        if (auto put = out.put(target); !put)
            return base::fail("Could not write " + target.string() + ": " + put.error());
        // Counted only once the file is in its place.
        ++result.files;
    }
    return result;
}

}  // namespace ortle::desktop
