// The preset library in a temporary HOME: archive and folders, precedence, sorting, folder
// creation, names that try to leave the folder, and writes that fail.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zip.h>

#include "editor/presets/MemFile.h"
#include "editor/presets/PluginPresets.h"

namespace tinelo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Copies each character into an unsigned byte, so expectations can be compared with the byte
// vectors the presets return; an empty string gives an empty vector, which is how these tests say
// "no bytes".
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Parent folders are made first, so a nested name such as "Bass/Warm" needs one call; writing ""
// leaves an empty file that later tests enlarge with resize_file.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file in binary; a missing file fails to open and gives an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One archive member; data may hold zero bytes, since std::string carries its length.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false; // no compression, so the test can find and damage the bytes
};

// A zip archive made with minizip, as bytes in memory.
Bytes makeArchive(const fs::path& scratch, const std::vector<Entry>& entries) {
    // minizip writes to a path, so the archive is assembled on disk, read back as bytes and the
    // file removed.
    const std::string path = (scratch / "archive.zip").string();
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zf, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info = {};
        // Method 0 stores the data unchanged, so a stored payload appears verbatim in the archive
        // bytes, which the corruption test depends on.
        EXPECT_EQ(zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      e.stored ? 0 : Z_DEFLATED, Z_BEST_COMPRESSION),
                  ZIP_OK);
        EXPECT_EQ(zipWriteInFileInZip(zf, e.data.data(), unsigned(e.data.size())), ZIP_OK);
        // Each member is closed before the next is opened; closing writes that member's CRC and
        // sizes.
        zipCloseFileInZip(zf);
    }
    // Closing writes the central directory, without which the bytes would not open as an archive.
    zipClose(zf, nullptr);
    const std::string text = readFile(path);
    fs::remove(path);
    return bytesOf(text);
}

// Each test gets its own root under the temporary directory with HOME pointed inside it, so every
// user and factory folder the library resolves lands in that root.
class PresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and successive tests from sharing a
        // root.
        root = fs::temp_directory_path() /
               ("tinelo-presets-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that did not reach TearDown.
        fs::remove_all(root);
        home = root / "home";
        fs::create_directories(home);
        // Copied now because the setenv below may change the memory getenv pointed to.
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        const char* data = std::getenv("XDG_DATA_HOME");
        // The optional separates "unset" from "set", so TearDown puts back exactly what was there.
        savedDataHome = data ? std::optional<std::string>(data) : std::nullopt;
        setenv("HOME", home.c_str(), 1);
        // With it unset the user folder follows HOME; tests that need it set it themselves, and
        // the next SetUp unsets any value a test left.
        unsetenv("XDG_DATA_HOME");
        // Factory bases are tried in this order: local first, then shared.
        locations.factoryBases = {(root / "local").string(), (root / "shared").string()};
    }
    void TearDown() override {
        setenv("HOME", savedHome.c_str(), 1);
        if (savedDataHome)
            setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1);
        // Removes the whole tree, including sparse files, pipes and links the tests made.
        fs::remove_all(root);
    }

    // The user folder once HOME/.local/share exists and XDG_DATA_HOME is unset; tests create
    // .local/share first so this path is the one used.
    fs::path userFolder() const { return home / ".local/share/VstPresets/Quarve Tinel"; }

    fs::path root, home;
    std::string savedHome;
    std::optional<std::string> savedDataHome;
    PresetLocations locations;
};

// The archive and the factory folder are merged into one list, and for a name present in both the
// folder's file is read unless it is empty.
TEST_F(PresetsTest, ArchiveAndFactoryFolderTogetherWithTheFolderFileFirst) {
    const Bytes zip = makeArchive(root, {{"b", "zip b"},
                                         {"- Default -", "zip default"},
                                         {"apple", "zip apple"},
                                         {"Apple", "zip Apple"},
                                         {"empty-on-disk", "zip empty"}});
    // Only shared exists at this point, so it is the first base and holds the factory folder.
    fs::create_directories(root / "shared");
    const fs::path factory = root / "shared/VstPresets/Quarve Tinel";
    writeFile(factory / "b", "disk b");
    writeFile(factory / "empty-on-disk", "");
    writeFile(factory / "Bass/Warm", "disk warm");

    PluginPresets presets("Quarve Tinel", zip.data(), std::uint32_t(zip.size()), locations);
    ASSERT_TRUE(presets.hasArchive());
    // With true as the second argument the path is the factory folder; with false, the user
    // folder.
    EXPECT_EQ(presets.presetFolderPath(false, true), factory.string());
    // Sorted by byte value: '-' before capitals and capitals before lower case, so "Apple"
    // precedes "apple".
    EXPECT_EQ(presets.listZipPresets(),
              (std::vector<std::string>{"- Default -", "Apple", "apple", "b", "empty-on-disk"}));
    // Names found in both sources appear once, and the folder's nested file is listed by its path
    // relative to the folder.
    EXPECT_EQ(presets.listSystemPresets(),
              (std::vector<std::string>{"- Default -", "Apple", "Bass/Warm", "apple", "b",
                                        "empty-on-disk"}));
    EXPECT_EQ(presets.readSystemPreset("b"), bytesOf("disk b"));
    // The folder's empty file does not count as a preset, so the archive's entry answers.
    EXPECT_EQ(presets.readSystemPreset("empty-on-disk"), bytesOf("zip empty"));
    EXPECT_EQ(presets.readSystemPreset("Apple"), bytesOf("zip Apple"));
    // Lookup is case-sensitive: "APPLE" matches neither "Apple" nor "apple".
    EXPECT_EQ(presets.readSystemPreset("APPLE"), Bytes());
    EXPECT_EQ(presets.readSystemPreset("Bass/Warm"), bytesOf("disk warm"));
    // readZipEntry consults the archive alone, ignoring the folder's "b".
    EXPECT_EQ(presets.readZipEntry("b"), bytesOf("zip b"));

    // The first factory base that holds the folder wins over one that merely exists.
    fs::create_directories(root / "local");
    // local now exists but lacks the preset folder, so shared, which holds it, still wins.
    EXPECT_EQ(presets.presetFolderPath(false, true), factory.string());
    fs::remove_all(root / "shared");
    // With shared gone, local is the first existing base and its path is given though the folder
    // is absent; with no base at all the path falls back under HOME.
    EXPECT_EQ(presets.presetFolderPath(false, true),
              (root / "local/VstPresets/Quarve Tinel").string());
    fs::remove_all(root / "local");
    EXPECT_EQ(presets.presetFolderPath(false, true),
              (home / "VstPresets/Factory Presets/Quarve Tinel").string());
}

TEST_F(PresetsTest, ZipEntriesThatAreTooLargeOrCorruptGiveNoBytes) {
    const std::string payload(64, 'p');
    // "big" is one byte over the limit and "limit" exactly at it, so the limit is inclusive; zeros
    // compress well, so only the entry's declared size can refuse "big".
    const Bytes zip = makeArchive(root, {{"big", std::string(kMaxPresetSize + 1, 0)},
                                         {"limit", std::string(kMaxPresetSize, 0)},
                                         {"stored", payload, true}});
    Bytes damaged = zip;
    // The first run of 64 'p' bytes is the stored entry's data; changing one byte makes its CRC
    // disagree.
    const auto at = std::search(damaged.begin(), damaged.end(), payload.begin(), payload.end());
    ASSERT_NE(at, damaged.end());
    *at = 'q';

    // Built from the undamaged copy; damaged is only used for the second object.
    PluginPresets presets("Quarve Tinel", zip.data(), std::uint32_t(zip.size()), locations);
    EXPECT_TRUE(presets.readZipEntry("big").empty());
    EXPECT_EQ(presets.readZipEntry("limit").size(), kMaxPresetSize);
    EXPECT_EQ(presets.readZipEntry("stored"), bytesOf(payload));
    PluginPresets corrupt("Quarve Tinel", damaged.data(), std::uint32_t(damaged.size()), locations);
    EXPECT_TRUE(corrupt.readZipEntry("stored").empty());

    // Not an archive: folders only, nothing reported.
    const std::string junk = "not a zip archive";
    // Neither factory base exists here, so besides the failed archive there is nothing to list.
    PluginPresets none("Quarve Tinel", junk.data(), std::uint32_t(junk.size()), locations);
    EXPECT_FALSE(none.hasArchive());
    EXPECT_TRUE(none.listSystemPresets().empty());
}

TEST_F(PresetsTest, UserPresetsSaveListLoadDeleteAndTheFolderIsMadeOnDemand) {
    // A null pointer with length 0 means no archive.
    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    EXPECT_TRUE(presets.listUserPresets().empty());
    EXPECT_TRUE(presets.readUserPreset("nothing", false).empty());
    // Without the user's data folder, presets go under HOME.
    EXPECT_EQ(presets.presetFolderPath(false, false), (home / "VstPresets/Quarve Tinel").string());

    // Creating .local/share moves the user folder from HOME/VstPresets to userFolder().
    fs::create_directories(home / ".local/share");
    ASSERT_FALSE(fs::exists(userFolder()));
    // Writing creates the missing preset folder on the way.
    ASSERT_TRUE(presets.writeUserPreset("Warm", "abc", 3));
    ASSERT_TRUE(fs::is_directory(userFolder()));
    EXPECT_EQ(readFile(userFolder() / "Warm"), "abc");
    // The shorter data replaces the file entirely; no tail of "abc" remains.
    EXPECT_TRUE(presets.writeUserPreset("Warm", "xy", 2)); // replaces
    EXPECT_EQ(presets.readUserPreset("Warm", false), bytesOf("xy"));

    // Dot names are listed. The walk reaches five folders deep: "1/2/3/4/5/five" is listed, the
    // file one level further is not.
    writeFile(userFolder() / ".hidden", "h");
    writeFile(userFolder() / "Bass/Deep", "d");
    writeFile(userFolder() / "1/2/3/4/5/five", "5");
    writeFile(userFolder() / "1/2/3/4/5/6/six", "6");
    ASSERT_TRUE(presets.writeUserPreset("Bass/Deeper", "dd", 2));
    // Byte order again: '.' before '1' before 'B' before 'W'.
    EXPECT_EQ(presets.listUserPresets(),
              (std::vector<std::string>{".hidden", "1/2/3/4/5/five", "Bass/Deep", "Bass/Deeper",
                                        "Warm"}));

    EXPECT_TRUE(presets.deleteUserPreset("Warm"));
    EXPECT_FALSE(presets.deleteUserPreset("Warm"));
    // A folder is refused, so nothing under "Bass" is removed.
    EXPECT_FALSE(presets.deleteUserPreset("Bass")); // a folder is not a preset

    // Deleting makes the folder too.
    fs::remove_all(userFolder());
    // The deletion fails, but the folder is made all the same.
    EXPECT_FALSE(presets.deleteUserPreset("Warm"));
    EXPECT_TRUE(fs::is_directory(userFolder()));

    // XDG_DATA_HOME, when absolute, is the user's data folder.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    fs::create_directories(root / "data");
    EXPECT_TRUE(presets.writeUserPreset("X", "x", 1));
    EXPECT_EQ(readFile(root / "data/VstPresets/Quarve Tinel/X"), "x");
    // A relative value is ignored and the HOME-based folder is used again.
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(presets.presetFolderPath(false, false), userFolder().string());
}

TEST_F(PresetsTest, NamesThatLeaveTheFolderAreRefused) {
    fs::create_directories(home / ".local/share");
    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    ASSERT_TRUE(presets.writeUserPreset("inside", "i", 1));
    writeFile(root / "outside", "secret");
    writeFile(root / "elsewhere/file", "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", userFolder() / "link");
    fs::create_symlink(root / "outside", userFolder() / "filelink");
    fs::create_directories(userFolder() / "real");
    writeFile(userFolder() / "real/r", "r");
    fs::create_directory_symlink(userFolder() / "real", userFolder() / "alias");

    // The explicit length keeps the bytes after the NUL; cut at the NUL the name would be
    // "inside", an existing preset, so refusal must come from checking the whole name.
    const std::string withNul("inside\0x", 8);
    // Parent steps, absolute paths, backslash forms, empty and dot names, doubled or trailing
    // slashes, and links whose targets lie outside the folder.
    const char* escapes[] = {"../outside",
                             "/etc/passwd",
                             "a/../../outside",
                             "..\\outside",
                             "sub\\..\\..\\x",
                             "",
                             ".",
                             "..",
                             "a//b",
                             "a/",
                             "link/file",
                             "filelink"};
    // Each name is refused for writing and gives nothing from the user folder, the factory folders
    // or the archive.
    for (const char* name : escapes) {
        EXPECT_FALSE(presets.writeUserPreset(name, "bad", 3)) << name;
        EXPECT_TRUE(presets.readUserPreset(name, false).empty()) << name;
        EXPECT_TRUE(presets.readSystemPreset(name).empty()) << name;
    }
    EXPECT_FALSE(presets.writeUserPreset(withNul, "bad", 3));
    EXPECT_TRUE(presets.readUserPreset(withNul, false).empty());
    EXPECT_FALSE(presets.deleteUserPreset("../outside"));
    EXPECT_FALSE(presets.deleteUserPreset("link/file"));
    // The targets outside the folder are unchanged, and the backslash name created no "x" in root.
    EXPECT_EQ(readFile(root / "outside"), "secret");
    EXPECT_EQ(readFile(root / "elsewhere/file"), "elsewhere");
    EXPECT_FALSE(fs::exists(root / "x"));

    // Links that stay inside are followed; those that leave are not listed. A folder that is
    // listed under its own name is not listed again under a link's. Files whose names the
    // library refuses to read are not listed either.
    writeFile(userFolder() / "back\\slash", "b");
    // A folder whose name holds a backslash is skipped with everything under it.
    writeFile(userFolder() / "sub\\dir/in", "s");
    // "link" and "filelink" lead out and are dropped; "alias" reaches "real", already listed under
    // its own name; backslash names are refused.
    EXPECT_EQ(presets.listUserPresets(), (std::vector<std::string>{"inside", "real/r"}));
    // A link that stays inside is still followed for reading.
    EXPECT_EQ(presets.readUserPreset("alias/r", false), bytesOf("r"));
}

// Links back up the tree would have the scan read the same folders over and over: K links to
// "." cost K^5 folder reads each time a menu opens.
TEST_F(PresetsTest, EachFolderIsReadOnceHoweverManyLinksLeadToIt) {
    fs::create_directories(userFolder());
    writeFile(userFolder() / "Warm", "w");
    writeFile(userFolder() / "Bass/Deep", "d");
    for (const char* name : {"again", "more", "still"})
        fs::create_directory_symlink(".", userFolder() / name);
    // Bass/up points back to the user folder, so every folder is reachable along endlessly many
    // paths.
    fs::create_directory_symlink("..", userFolder() / "Bass/up");
    // A folder too deep for the walk is listed through the shallowest link to it, once.
    writeFile(userFolder() / "1/2/3/4/5/6/six", "6");
    // "Six" reaches the too-deep folder at depth one, "Bass/Six" at depth two; only the shallower
    // name is listed.
    fs::create_directory_symlink("1/2/3/4/5/6", userFolder() / "Six");
    fs::create_directory_symlink("../1/2/3/4/5/6", userFolder() / "Bass/Six");

    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    EXPECT_EQ(presets.listUserPresets(),
              (std::vector<std::string>{"Bass/Deep", "Six/six", "Warm"}));
}

// A preset is a few hundred bytes: a huge file (a sparse one costs nothing to make) is refused
// by its size before it is read.
TEST_F(PresetsTest, FilesLargerThanAnyPresetAreRefusedUnread) {
    fs::create_directories(userFolder());
    const Bytes zip = makeArchive(root, {{"Huge", "zip huge"}});
    fs::create_directories(root / "local/VstPresets/Quarve Tinel");
    for (const fs::path& folder : {userFolder(), root / "local/VstPresets/Quarve Tinel"}) {
        writeFile(folder / "Limit", "");
        fs::resize_file(folder / "Limit", kMaxPresetSize);
        writeFile(folder / "Huge", "");
        // A sparse 2 GiB file: enormous in size, but taking no space on disk.
        fs::resize_file(folder / "Huge", std::uintmax_t{1} << 31);
    }
    PluginPresets presets("Quarve Tinel", zip.data(), std::uint32_t(zip.size()), locations);
    // A file of exactly the limit is read in full.
    EXPECT_EQ(presets.readUserPreset("Limit", false).size(), kMaxPresetSize);
    EXPECT_TRUE(presets.readUserPreset("Huge", false).empty());
    // The factory folder's huge file is refused, so the archive's entry of the same name answers.
    EXPECT_EQ(presets.readSystemPreset("Huge"), bytesOf("zip huge"));
}

// A menu entry that loads nothing when chosen helps no one: the folders list exactly what
// reading them gives bytes for, whether the file is reached by its name or through a link.
TEST_F(PresetsTest, FoldersListOnlyWhatWouldLoad) {
    fs::create_directories(root / "local");
    // Sorted by byte value; "LinkToWarm" counts because its target loads.
    const std::vector<std::string> loadable{"Limit", "LinkToWarm", "Warm"};
    for (const fs::path& folder : {userFolder(), root / "local/VstPresets/Quarve Tinel"}) {
        writeFile(folder / "Warm", "w");
        writeFile(folder / "Limit", "");
        fs::resize_file(folder / "Limit", kMaxPresetSize);
        writeFile(folder / "Big", "");
        // One byte over the limit, so refused like "Huge" above.
        fs::resize_file(folder / "Big", kMaxPresetSize + 1);
        writeFile(folder / "Empty", "");
        ASSERT_EQ(mkfifo((folder / "Pipe").c_str(), 0644), 0);
        // A relative target resolves against the link's own folder, so each link reaches the file
        // beside it.
        fs::create_symlink("Warm", folder / "LinkToWarm");
        fs::create_symlink("Big", folder / "LinkToBig");
        fs::create_symlink("Pipe", folder / "LinkToPipe");
    }
    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    // Big, Empty, Pipe and the links to Big and Pipe are left out, in the user folder and the
    // factory folder alike.
    EXPECT_EQ(presets.listUserPresets(), loadable);
    EXPECT_EQ(presets.listFactoryFolderPresets(), loadable);
    // With no archive here, a refused folder file leaves nothing else to answer.
    for (const char* name : {"Big", "Empty", "Pipe", "LinkToBig", "LinkToPipe"}) {
        EXPECT_TRUE(presets.readUserPreset(name, false).empty()) << name;
        EXPECT_TRUE(presets.readSystemPreset(name).empty()) << name;
    }
    for (const std::string& name : loadable) {
        EXPECT_FALSE(presets.readUserPreset(name, false).empty()) << name;
        EXPECT_FALSE(presets.readSystemPreset(name).empty()) << name;
    }
}

// The script may drop the buffer it handed over as the archive while the presets live on.
TEST_F(PresetsTest, TheArchiveIsTheLibrarysOwnCopy) {
    auto zip = std::make_unique<Bytes>(makeArchive(root, {{"a", "zip a"}}));
    PluginPresets presets("Quarve Tinel", zip->data(), std::uint32_t(zip->size()), locations);
    // Zeroing before freeing means that a library still reading this buffer would find no archive,
    // and the checks below would fail.
    std::fill(zip->begin(), zip->end(), 0);
    zip.reset();
    EXPECT_EQ(presets.listZipPresets(), std::vector<std::string>{"a"});
    EXPECT_EQ(presets.readZipEntry("a"), bytesOf("zip a"));
}

// Only regular files are presets: a folder answers no usable length (on some file systems an
// enormous one) and opening a pipe would wait for a writer.
TEST_F(PresetsTest, AFolderOrAPipeNamedLikeAPresetGivesNoBytes) {
    fs::create_directories(home / ".local/share");
    const Bytes zip = makeArchive(root, {{"Folder", "zip folder"}, {"Pipe", "zip pipe"}});
    PluginPresets presets("Quarve Tinel", zip.data(), std::uint32_t(zip.size()), locations);
    fs::create_directories(root / "local");
    for (const fs::path& folder : {userFolder(), root / "local/VstPresets/Quarve Tinel"}) {
        // Three hundred long names make the folder large enough to be stored as an index.
        for (int i = 0; i < 300; ++i) // enough entries for an indexed folder
            writeFile(folder / "Folder" / ("a-rather-long-preset-name-" + std::to_string(i)), "");
        ASSERT_EQ(mkfifo((folder / "Pipe").c_str(), 0644), 0);
    }

    // The reads run on another thread, so a read that blocks opening a pipe cannot hang the test
    // itself.
    auto reads = std::async(std::launch::async, [&] {
        return std::vector<Bytes>{
            presets.readUserPreset("Folder", false), presets.readUserPreset("Pipe", false),
            presets.readSystemPreset("Folder"), presets.readSystemPreset("Pipe")};
    });
    if (reads.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading a pipe waits for a writer";
        // Opening the write end without blocking releases a reader waiting on the pipe, and
        // closing it gives that reader end-of-file.
        for (const fs::path& folder : {userFolder(), root / "local/VstPresets/Quarve Tinel"})
            close(open((folder / "Pipe").c_str(), O_WRONLY | O_NONBLOCK));
    }
    const std::vector<Bytes> got = reads.get();
    EXPECT_TRUE(got[0].empty());
    EXPECT_TRUE(got[1].empty());
    // The user folder gives nothing, and the system reads fall back to the archive entries of the
    // same names.
    EXPECT_EQ(got[2], bytesOf("zip folder"));
    EXPECT_EQ(got[3], bytesOf("zip pipe"));
}

TEST_F(PresetsTest, AFileWhereAFolderBelongsIsNeverRemoved) {
    fs::create_directories(home / ".local/share");
    // A regular file occupies the place where the preset folder's parent belongs.
    writeFile(home / ".local/share/VstPresets", "the user's own file");
    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    // Both calls that would otherwise create the folder fail rather than replace the file.
    EXPECT_FALSE(presets.writeUserPreset("Warm", "abc", 3));
    EXPECT_FALSE(presets.deleteUserPreset("Warm"));
    EXPECT_EQ(readFile(home / ".local/share/VstPresets"), "the user's own file");
}

TEST_F(PresetsTest, AFailedWriteLeavesTheOldPresetIntact) {
    fs::create_directories(home / ".local/share");
    PluginPresets presets("Quarve Tinel", nullptr, 0, locations);
    const std::string old(100, 'o');
    // Written before the limit is set, so 100 bytes of 'o' are on disk.
    ASSERT_TRUE(presets.writeUserPreset("Keep", old.data(), std::uint32_t(old.size())));

    // A file-size limit makes the write come up short (root ignores a read-only folder).
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Exceeding the size limit otherwise raises SIGXFSZ, which ends the process; ignored, the
    // write fails with an error instead.
    const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 50 bytes is below both the 200-byte replacement and the 100-byte original, so the write
    // comes up short wherever it lands.
    small.rlim_cur = 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string replacement(200, 'n');
    const bool written =
        presets.writeUserPreset("Keep", replacement.data(), std::uint32_t(replacement.size()));
    // Restored right after the one call, so nothing else in the process runs under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(userFolder() / "Keep"), old);
    // Listing shows dot files too (".hidden" above), so a leftover temporary file would appear
    // here.
    EXPECT_EQ(presets.listUserPresets(), std::vector<std::string>{"Keep"}) << "no temporary left";
}

TEST(MemFile, SeeksClampToTheArchiveAndRefuseUnknownOrigins) {
    const unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    zlib_filefunc_def table;
    // Fills minizip's function table with readers over the 10 bytes in memory.
    fillMemFileFunctions(&table, data, sizeof data);
    // The name is ignored; the stream reads the buffer given above.
    voidpf stream = table.zopen_file(table.opaque, "ignored", 0);
    EXPECT_EQ(table.zseek_file(table.opaque, stream, 4, ZLIB_FILEFUNC_SEEK_SET), 0);
    EXPECT_EQ(table.ztell_file(table.opaque, stream), 4);
    // uLong(-8) wraps to a huge unsigned value and acts as -8: from 4 that gives -4, clamped to 0.
    EXPECT_EQ(table.zseek_file(table.opaque, stream, uLong(-8), ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(table.ztell_file(table.opaque, stream), 0);
    // 10 plus 5 is 15, clamped to the end at 10.
    EXPECT_EQ(table.zseek_file(table.opaque, stream, 5, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(table.ztell_file(table.opaque, stream), 10);
    // Origin 7 is none of the three known ones: -1, with the position left at 10.
    EXPECT_EQ(table.zseek_file(table.opaque, stream, 0, 7), -1);
    EXPECT_EQ(table.ztell_file(table.opaque, stream), 10);
    // Three back from the end is position 7, so only bytes 7, 8 and 9 remain.
    table.zseek_file(table.opaque, stream, uLong(-3), ZLIB_FILEFUNC_SEEK_END);
    unsigned char out[8] = {};
    EXPECT_EQ(table.zread_file(table.opaque, stream, out, sizeof out), 3u);
    EXPECT_EQ(out[0], 7);
    // At the end a read yields 0 bytes.
    EXPECT_EQ(table.zread_file(table.opaque, stream, out, sizeof out), 0u);
    // Writing is refused: 0 bytes written.
    EXPECT_EQ(table.zwrite_file(table.opaque, stream, out, 1), 0u);
    // A null stream gives -1; the opened one closes with 0.
    EXPECT_EQ(table.zclose_file(table.opaque, nullptr), -1);
    EXPECT_EQ(table.zclose_file(table.opaque, stream), 0);
}

} // namespace
} // namespace tinelo
