// The preset library: lists, reads, writes and deletes presets.
#include "editor/presets/PluginPresets.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "editor/presets/MemFile.h"

namespace tinelo {

namespace {

void sortUnique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end()); // std::string orders by bytes
    // std::unique removes only adjacent duplicates, so the sort has to come first.
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The whole file, or nothing when it is no preset file (isPresetFile) or any read fails. The
// file is opened without waiting (it may be a pipe) and looked at before anything is read.
std::vector<unsigned char> readWholeFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    // A FIFO would block a plain open; the type is then checked with fstat before any read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    struct stat info;
    FILE* file = fstat(fd, &info) == 0 && isPresetFile(info) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        // Until fdopen succeeds the descriptor is closed by hand; after it, fclose owns it.
        close(fd);
        return bytes;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    // A length of 0, one over kMaxPresetSize, or -1 from an unseekable file gives an empty result.
    if (length > 0 && length <= long{kMaxPresetSize} && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(std::size_t(length));
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            bytes.clear();
    }
    std::fclose(file);
    return bytes;
}

} // namespace

PluginPresets::PluginPresets(std::string name, const void* zipData, std::uint32_t zipSize,
                             PresetLocations locations)
    : name(std::move(name)), locations(std::move(locations)) {
    if (!zipData)
        return;
    // Our own copy (the shipped archive is 3 KB): the script may drop the buffer it came in.
    const auto* bytes = static_cast<const unsigned char*>(zipData);
    // The MemFile points into this member, so archive must not be resized while zip is open.
    archive.assign(bytes, bytes + zipSize);
    fileFunctions = new zlib_filefunc_def;
    fillMemFileFunctions(fileFunctions, archive.data(), zipSize);
    // The path is only a label for the open function.
    zip = unzOpen2("::/presets.zip", fileFunctions);
    // A null zipData leaves zip null, and every archive list or read then answers empty.
    if (!zip) {
        // minizip has closed the stream, which deleted the MemFile.
        delete fileFunctions;
        fileFunctions = nullptr;
    }
}

PluginPresets::~PluginPresets() {
    if (zip) {
        // The table is deleted only after unzClose, which still calls through it.
        unzClose(zip); // deletes the MemFile through memFileClose
        delete fileFunctions;
    }
}

std::string PluginPresets::presetFolderPath(bool create, bool factory) const {
    return tinelo::presetFolderPath(locations, name, create, factory);
}

std::vector<std::string> PluginPresets::listFolder(bool factory) const {
    std::vector<std::string> names;
    const std::string folder = presetFolderPath(false, factory);
    // An empty folder path gives an empty list.
    if (!folder.empty())
        scanPresetFolder(folder, names);
    sortUnique(names);
    return names;
}

std::vector<std::string> PluginPresets::listUserPresets() const {
    return listFolder(false);
}

std::vector<std::string> PluginPresets::listFactoryFolderPresets() const {
    return listFolder(true);
}

std::vector<std::string> PluginPresets::listZipPresets() {
    std::vector<std::string> names;
    if (!zip)
        return names;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        // Zeroed, and one byte kept back, so a name longer than 255 bytes is cut but stays
        // terminated.
        char entryName[256] = {};
        unz_file_info info; // this minizip writes it without testing for null
        if (unzGetCurrentFileInfo(zip, &info, entryName, sizeof entryName - 1, nullptr, 0, nullptr,
                                  0) == UNZ_OK)
            names.emplace_back(entryName);
    }
    sortUnique(names);
    return names;
}

std::vector<std::string> PluginPresets::listSystemPresets() {
    std::vector<std::string> names = listZipPresets();
    const std::vector<std::string> folder = listFactoryFolderPresets();
    names.insert(names.end(), folder.begin(), folder.end());
    // A name found both in the archive and in the factory folder appears once.
    sortUnique(names);
    return names;
}

std::vector<unsigned char> PluginPresets::readUserPreset(std::string_view presetName,
                                                         bool factory) const {
    const std::string folder = presetFolderPath(false, factory);
    if (!isDirectory(folder))
        return {};
    const std::string path = pathInsideFolder(folder, presetName, true);
    // An empty result covers a missing, unreadable, empty or oversized file alike.
    return path.empty() ? std::vector<unsigned char>() : readWholeFile(path);
}

std::vector<unsigned char> PluginPresets::readSystemPreset(std::string_view presetName) {
    std::vector<unsigned char> bytes = readUserPreset(presetName, true);
    // A file in the factory folder overrides the archive entry of the same name; an empty file
    // falls through to the archive.
    if (!bytes.empty())
        return bytes;
    return readZipEntry(presetName);
}

std::vector<unsigned char> PluginPresets::readZipEntry(std::string_view entryName) {
    std::vector<unsigned char> bytes;
    const std::string key(entryName);
    // A name with an embedded NUL is refused: "a\0b" has size 3 but c_str length 1.
    if (!zip || key.size() != std::string(key.c_str()).size())
        return bytes;
    unz_file_info info;
    // An oversized entry is refused before any memory is allocated for it.
    if (unzLocateFile(zip, key.c_str(), 1) != UNZ_OK ||
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxPresetSize || unzOpenCurrentFile(zip) != UNZ_OK)
        return bytes;
    bytes.resize(info.uncompressed_size);
    bool complete = true;
    // A zero-byte entry is read as complete and comes back empty.
    if (!bytes.empty())
        complete =
            unzReadCurrentFile(zip, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    // Closing reports a checksum mismatch: the bytes are corrupt.
    if (unzCloseCurrentFile(zip) != UNZ_OK || !complete)
        bytes.clear();
    return bytes;
}

bool PluginPresets::writeUserPreset(std::string_view presetName, const void* data,
                                    std::uint32_t length) {
    const std::string folder = presetFolderPath(true, false);
    // A length of 0 writes an empty file; a positive length with null data is refused.
    if (!isDirectory(folder) || (length > 0 && !data))
        return false;
    const std::string path = pathInsideFolder(folder, presetName, true);
    if (path.empty() || isDirectory(path))
        return false;

    // A temporary file beside the preset, renamed over it once every byte is down.
    std::string temporary = path.substr(0, path.rfind('/')) + "/.tinelo-preset-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file readable only by its owner; this widens it to 0644.
    fchmod(fd, 0644);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    bool written = length == 0 || std::fwrite(data, 1, length, file) == length;
    // The call is on the left of &&, so flush, sync and close all run even after an earlier
    // failure, and the file is always closed.
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // On any failure only the temporary file is removed; an existing preset of that name stays
        // as it was.
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool PluginPresets::deleteUserPreset(std::string_view presetName) {
    const std::string folder = presetFolderPath(true, false);
    if (!isDirectory(folder))
        return false;
    const std::string path = pathInsideFolder(folder, presetName, false);
    struct stat info;
    // lstat looks at the entry itself, so a link is judged and removed as a link; directories are
    // refused.
    if (path.empty() || lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(path.c_str()) == 0;
}

} // namespace tinelo
