/*
 * Keeps presets as small files: base64 from the caller is decoded strictly, the name is reduced to
 * a plain file name, and the bytes replace the file in one rename. Listing, saving and deleting
 * all reach their folder through presetsFolder, which creates it and runs the migration first, so
 * no separate setup call is needed. Nothing is cached between calls; the file system, with a
 * marker file for the migration, is the only state. The size limit applies to reading, saving and
 * migrating alike.
 */
#include "preset_store.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "qze.h"

namespace fernhollow {

namespace {

constexpr juce::int64 max_preset_bytes = 4096;
const char* const marker_name = ".migrated-from-pellorane";

juce::Array<juce::File> filesIn(const juce::File& folder) { return PresetStore::filesWithExtension(folder, ".qzp"); }

}  // namespace

juce::Array<juce::File> PresetStore::filesWithExtension(const juce::File& folder, const juce::String& extension) {
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles)) {
        if (entry.getFile().getFileName().endsWithIgnoreCase(extension)) files.add(entry.getFile());
    }
    return files;
}

bool PresetStore::replaceFile(const juce::File& target, const void* data, size_t size) {
    // The random part keeps two writers of one target from sharing a temporary file, and a sibling
    // stays on the same file system, where a rename swaps the content in one step.
    const juce::File temporary = target.getSiblingFile(
        "." + target.getFileName() + "." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) +
        ".tmp");
    bool ok = false;
    {
        // The inner block ends the stream's life, so the file is closed before it is renamed or
        // deleted.
        juce::FileOutputStream out(temporary);
        ok = out.openedOk() && out.write(data, size);
        if (ok) {
            out.flush();  // flushes to the disk (fsync)
            // A buffered write may fail only when it is flushed, so the status is read after the
            // flush and not taken from write alone.
            ok = out.getStatus().wasOk();
        }
    }
    ok = ok && temporary.moveFileTo(target);
    if (!ok) (void)temporary.deleteFile();
    return ok;
}

namespace {

// Answers the six-bit value of a base64 character, or -1 for anything else; "=" also gives -1, and
// the decoder tests for it separately.
int digit(juce::juce_wchar c) {
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Turns each group of four characters into up to three bytes. "TWE=" has the values 19, 22 and 4,
// which give the bytes 77 and 97, and the padding drops the third. Empty text succeeds with an
// empty block, so callers that need data must check the size. After a false answer the block may
// hold earlier groups and must not be used.
bool decodeStrictBase64(const juce::String& text, juce::MemoryBlock& out) {
    out.reset();
    const int length = text.length();
    if (length % 4 != 0) return false;
    juce::MemoryOutputStream bytes(out, false);
    auto chars = text.getCharPointer();
    for (int group = 0; group < length; group += 4) {
        juce::juce_wchar c[4];
        for (auto& ch : c) ch = chars.getAndAdvance();
        int v[4];
        for (int i = 0; i < 4; ++i) v[i] = digit(c[i]);
        if (v[0] < 0 || v[1] < 0) return false;
        const bool pad2 = c[2] == '=';
        const bool pad3 = c[3] == '=';
        if (!pad2 && v[2] < 0) return false;
        if (!pad3 && v[3] < 0) return false;
        if (pad2 && !pad3) return false;  // "=" as a third character must be followed by "="
        if ((pad2 || pad3) && group + 4 != length) return false;  // padding ends the text
        bytes.writeByte(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        if (!pad2) bytes.writeByte(static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2)));
        if (!pad3) bytes.writeByte(static_cast<char>(((v[2] & 3) << 6) | v[3]));
    }
    // The stream can grow its block beyond what was written; the flush trims it to the real byte
    // count.
    bytes.flush();
    return true;
}

juce::File PresetStore::baseFolder() {
    // A relative path in either variable is ignored, since juce::File needs an absolute one.
    // Without a usable HOME the user database is asked, and the root folder is the last resort.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') return juce::File(xdg);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return juce::File("/");
    return juce::File(home).getChildFile(".local").getChildFile("share");
}

juce::File PresetStore::dataFolder(const juce::String& subFolder) {
    const juce::File base = baseFolder();
    const juce::File a = base.getChildFile("Fernhollow").getChildFile(subFolder);
    const juce::File b = base.getChildFile("Gorsebox").getChildFile(subFolder);
    if (a.isDirectory()) return a;
    if (b.isDirectory()) return b;
    return a;
}

juce::File PresetStore::presetsFolder() {
    const juce::File folder = dataFolder("presets");
    if (!folder.isDirectory()) (void)folder.createDirectory();
    // This runs on every call; once the marker exists it costs two file checks.
    migratePresets(baseFolder().getChildFile("Pellorane").getChildFile("presets"), folder);
    return folder;
}

int PresetStore::migratePresets(const juce::File& legacy, const juce::File& target) {
    const juce::File marker = target.getChildFile(marker_name);
    // Without a legacy folder no marker is written, so one that appears later is still migrated.
    if (!legacy.isDirectory() || marker.exists()) return 0;
    int count = 0;
    for (const auto& source : filesIn(legacy)) {
        const juce::File destination = target.getChildFile(source.getFileName());
        if (destination.exists() || source.getSize() > max_preset_bytes) continue;
        juce::MemoryBlock bytes;
        // The size is checked again after loading because the file may have grown since the first
        // check.
        if (!source.loadFileAsData(bytes) || bytes.getSize() > static_cast<size_t>(max_preset_bytes)) continue;
        // An older image the engine reads (versions 1 to 5) is stored as a current image, so the
        // page, which reads only the current version, can open it; anything else is copied as it is.
        qze_patch_t patch;
        std::uint8_t image[2048];
        // Staying at 0 means the image was not converted, which selects the plain copy below.
        size_t written = 0;
        if (qze_preset_read(&patch, static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()) == 0) {
            written = qze_preset_write(&patch, image, sizeof image);
        }
        const bool ok = written > 0 ? replaceFile(destination, image, written)
                                    : replaceFile(destination, bytes.getData(), bytes.getSize());
        if (ok) ++count;
    }
    const juce::String line = juce::String(count) + " presets copied from " + legacy.getFullPathName() + "\r\n";
    const std::string text = line.toStdString();
    // The marker follows the loop whatever the count, so skipped files are not tried again. If
    // writing it fails, the next call repeats the pass, and files already copied are skipped
    // because their destinations exist.
    replaceFile(marker, text.data(), text.size());
    return count;
}

// Different names can share one file: "a/b" and "a:b" both become "a_b". Since "/" is replaced,
// the result names an entry directly in the folder.
juce::String PresetStore::safeName(const juce::String& name) {
    juce::String out;
    for (auto p = name.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                          c == '-' || c == '.' || c == '_';
        out += keep ? juce::String::charToString(c) : juce::String("_");
    }
    int start = 0;
    int end = out.length();
    while (start < end && out[start] == ' ') ++start;
    while (end > start && out[end - 1] == ' ') --end;
    out = out.substring(start, end);
    // This test follows the trimming, so a name of spaces or " .. " is caught too.
    if (out.isEmpty() || out == "." || out == "..") out = "UNTITLED";
    return out.substring(0, 64);
}

juce::var PresetStore::listPresets() {
    juce::Array<juce::File> files = filesIn(presetsFolder());
    std::sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().toUpperCase().compare(b.getFullPathName().toUpperCase()) < 0;
    });
    juce::Array<juce::var> list;
    for (const auto& file : files) {
        if (file.getSize() > max_preset_bytes) continue;
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData(bytes) || bytes.getSize() > static_cast<size_t>(max_preset_bytes)) continue;
        juce::String shown = file.getFileName();
        const int dot = shown.lastIndexOfChar('.');
        // Only the last extension is cut: "Warm.Pad.qzp" is shown as "Warm.Pad". A file named just
        // ".qzp" has its dot at 0 and keeps its whole name, so no entry is blank.
        if (dot > 0) shown = shown.substring(0, dot);
        auto* entry = new juce::DynamicObject();
        entry->setProperty("name", shown);
        entry->setProperty("b64", juce::Base64::toBase64(bytes.getData(), bytes.getSize()));
        list.add(juce::var(entry));
    }
    return juce::var(list);
}

// Saving under a name whose file exists replaces that preset. The data is checked before the
// folder is touched, and empty data is refused here because the decoder accepts it.
juce::String PresetStore::savePreset(const juce::String& name, const juce::String& base64) {
    juce::MemoryBlock bytes;
    if (!decodeStrictBase64(base64, bytes) || bytes.getSize() == 0 ||
        bytes.getSize() > static_cast<size_t>(max_preset_bytes)) {
        return "save failed: bad data";
    }
    const juce::File file = presetsFolder().getChildFile(safeName(name) + ".qzp");
    if (!replaceFile(file, bytes.getData(), bytes.getSize())) return "save failed: cannot write " + file.getFullPathName();
    return "ok";
}

juce::String PresetStore::deletePreset(const juce::String& name) {
    // The name goes through the same mapping as in savePreset, so the text used for saving finds
    // the same file.
    const juce::File file = presetsFolder().getChildFile(safeName(name) + ".qzp");
    if (!file.existsAsFile()) return "not found";
    return file.deleteFile() ? "ok" : "not found";
}

}  // namespace fernhollow
