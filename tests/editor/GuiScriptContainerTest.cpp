// The stored GUI script: container round trip, and the build's joining of the units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/GuiScriptContainer.h"
#include "script/include/squirrel.h"
#include "script/stdlib/include/sqstdaux.h"

namespace tinelo {
namespace {

// A read callback for sq_readclosure that serves bytes from memory and counts them. With size 10
// and requests of 4, it returns 4, 4 and 2, leaving consumed at 10. A fourth request gets -1,
// which fails the read.
struct CountingReader {
    const unsigned char* data;
    std::uint32_t size;
    std::uint32_t consumed = 0;

    static SQInteger read(SQUserPointer self, SQUserPointer dest, SQInteger count) {
        auto* r = static_cast<CountingReader*>(self);
        // consumed only grows by n, and n is at most left, so this subtraction never wraps.
        const std::uint32_t left = r->size - r->consumed;
        const std::uint32_t n = count < SQInteger(left) ? std::uint32_t(count) : left;
        std::memcpy(dest, r->data + r->consumed, n);
        r->consumed += n;
        return n == 0 ? -1 : SQInteger(n);
    }
};

TEST(GuiScriptContainer, InflatedAtLoadIntoOneClosureStreamEndingOnTheLastByte) {
    ASSERT_NO_THROW(inflateGuiScript());
    // Byte 4 of the container header is the pending flag that the load clears.
    EXPECT_EQ(guiScriptContainer[4], 0) << "pending flag cleared at load";
    ASSERT_EQ(guiScriptSizeWord(), guiScriptInflatedSize);
    ASSERT_GE(guiScriptInflatedSize, 2u);
    EXPECT_EQ(guiScriptBuffer[0], 0xFA);
    EXPECT_EQ(guiScriptBuffer[1], 0xFA);

    HSQUIRRELVM v = sq_open(1024);
    CountingReader reader{guiScriptBuffer, guiScriptSizeWord()};
    ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(v, CountingReader::read, &reader)));
    // The read consumed exactly the inflated size, so the stream ends on the buffer's last byte,
    // with nothing missing and nothing left over.
    EXPECT_EQ(reader.consumed, guiScriptInflatedSize);
    // Main needs the graphics and host natives of an editor's VM; the toolkit tests run it
    // there.
    sq_close(v);
}

TEST(GuiScriptContainer, SecondInflateLeavesTheBufferAlone) {
    inflateGuiScript();
    const unsigned char saved = guiScriptBuffer[guiScriptInflatedSize - 1];
    // Flips the last byte, so a second inflate that wrote the buffer again would restore it.
    guiScriptBuffer[guiScriptInflatedSize - 1] ^= 0x5A;
    inflateGuiScript();
    EXPECT_EQ(guiScriptBuffer[guiScriptInflatedSize - 1], saved ^ 0x5A);
    // Restores the byte so later tests see the real script.
    guiScriptBuffer[guiScriptInflatedSize - 1] = saved;
}

TEST(GuiScriptContainer, CorruptStreamThrowsErrorAndStaysPending) {
    // A private copy holding the header and compressed bytes, so the shared container is never
    // altered.
    std::vector<unsigned char> container(
        guiScriptContainer, guiScriptContainer + GUI_SCRIPT_HEADER_SIZE + guiScriptCompressedSize);
    // Marked pending again, so inflating the copy is not skipped.
    container[4] = 1;
    std::vector<unsigned char> out(guiScriptInflatedSize);
    // Intact, it inflates to the same bytes.
    inflateScriptContainer(container.data(), guiScriptCompressedSize, out.data(),
                           guiScriptInflatedSize);
    EXPECT_EQ(std::memcmp(out.data(), guiScriptBuffer, out.size()), 0);
    EXPECT_EQ(container[4], 0);

    container[4] = 1;
    // Corrupting a byte in the middle and the last byte makes the stream fail. The throw leaves
    // the flag at 1.
    container[GUI_SCRIPT_HEADER_SIZE + guiScriptCompressedSize / 2] ^= 0xFF;
    container[GUI_SCRIPT_HEADER_SIZE + guiScriptCompressedSize - 1] ^= 0xFF; // the checksum
    try {
        inflateScriptContainer(container.data(), guiScriptCompressedSize, out.data(),
                               guiScriptInflatedSize);
        ADD_FAILURE() << "no exception";
    } catch (const char* error) {
        EXPECT_STREQ(error, "Error");
    }
    EXPECT_EQ(container[4], 1);
    // A capacity that the stream does not fill exactly is refused too.
    container = std::vector<unsigned char>(
        guiScriptContainer, guiScriptContainer + GUI_SCRIPT_HEADER_SIZE + guiScriptCompressedSize);
    container[4] = 1;
    // One byte more capacity than the stream fills must also throw.
    out.resize(guiScriptInflatedSize + 1);
    EXPECT_THROW(inflateScriptContainer(container.data(), guiScriptCompressedSize, out.data(),
                                        guiScriptInflatedSize + 1),
                 const char*);
}

// The build joins the units with line markers: each unit's functions carry its name and its
// own line numbers, also when the unit is made of several files.
TEST(GuiScriptPipeline, JoinedUnitsKeepTheirNamesAndLines) {
    namespace fs = std::filesystem;
    // The directory name carries the process id, so concurrent runs use separate folders.
    const fs::path dir = fs::temp_directory_path() / ("tinelo-join-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const char* name, const char* text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    auto path = [&](const char* name) { return (dir / name).string(); };
    write("a1.nut", "function fromA() {\n  return getstackinfos(1);\n}"); // no final newline
    write("a2.nut", "");
    write("a3.nut", "\nfunction fromA3() {\n  return getstackinfos(1);\n}\n");
    write("b.nut", "\n\nfunction fromB() {\n  return getstackinfos(1);\n}\n");
    write("c.nut", "");
    // Unit one/a.js of three files (its third starts on the unit's line 4), an empty unit, b.js.
    const std::string units = "one/a.js=" + path("a1.nut") + "," + path("a2.nut") + "," +
                              path("a3.nut") + "|c.js=" + path("c.nut") + "|b.js=" + path("b.nut");
    // Runs the join script in CMake's script mode with UNITS and OUTPUT defined. A zero status
    // means it succeeded.
    const std::string command = std::string("\"") + TINELO_CMAKE_COMMAND + "\" \"-DUNITS=" + units +
                                "\" -DOUTPUT=" + (dir / "script.js").string() + " -P \"" +
                                TINELO_JOIN_SCRIPT + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::ifstream in(dir / "script.js", std::ios::binary);
    const std::string joined((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    HSQUIRRELVM v = sq_open(1024);
    sq_pushroottable(v);
    // Installs the standard handlers, so compile and runtime errors are printed.
    sqstd_seterrorhandlers(v);
    ASSERT_TRUE(SQ_SUCCEEDED(
        sq_compilebuffer(v, joined.c_str(), SQInteger(joined.size()), "script.js", SQTrue)));
    sq_pushroottable(v);
    // Running main defines the three functions in the root table.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue)));
    sq_pop(v, 1);

    struct Case {
        const char* function;
        const char* source;
        SQInteger line;
    };
    // Each function returns getstackinfos(1) from its return line. The table's src must name the
    // unit and its line must be the unit-relative line traced above.
    for (const Case& c :
         {Case{"fromA", "one/a.js", 2}, Case{"fromA3", "one/a.js", 6}, Case{"fromB", "b.js", 4}}) {
        const SQInteger top = sq_gettop(v);
        const std::string probe = std::string("return ") + c.function + "();";
        ASSERT_TRUE(SQ_SUCCEEDED(
            sq_compilebuffer(v, probe.c_str(), SQInteger(probe.size()), "probe", SQTrue)));
        sq_pushroottable(v);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)));
        const SQChar* source = nullptr;
        SQInteger line = 0;
        sq_pushstring(v, "src", -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        sq_getstring(v, -1, &source);
        EXPECT_STREQ(source, c.source);
        sq_pop(v, 1);
        sq_pushstring(v, "line", -1);
        ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
        sq_getinteger(v, -1, &line);
        EXPECT_EQ(line, c.line) << c.function;
        // Drops the closure and the returned table before the next case.
        sq_settop(v, top);
    }
    sq_close(v);
    fs::remove_all(dir);
}

} // namespace
} // namespace tinelo
