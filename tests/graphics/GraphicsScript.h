// A script VM set up as the editor sets one up (standard libraries, error handlers, graphics
// natives), whose print output is captured, for the graphics tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>
#include <squirrel.h>

#include "graphics/natives/PointerUserdata.h"

namespace tinelo::test {

class GraphicsScript {
public:
    GraphicsScript();
    ~GraphicsScript();
    GraphicsScript(const GraphicsScript&) = delete;
    GraphicsScript& operator=(const GraphicsScript&) = delete;

    // Compiles and runs `source` with the root table as `this`. Answers what it printed, or
    // "ERROR: <error>" when compiling or running failed.
    std::string run(const std::string& source);

    // Root-table slots, for values a script left there and for handing values to scripts.
    PointerArg pointer(const char* name);
    void setBytes(const char* name, const std::vector<unsigned char>& bytes); // a byteptr
    void setForeignUserdata(const char* name, uint32_t size); // a userdata not made by the natives
    // A userdata holding the bytes, as an embed literal does.
    void setLiteral(const char* name, const std::vector<unsigned char>& bytes);
    void setNullPointer(const char* name);
    void setPointer(const char* name, const void* address);      // of unknown kind, as user data's
    void setSurface(const char* name, cairo_surface_t* surface); // a surface the script borrows

    // Closes the VM now (the destructor does nothing more).
    void close();

    HSQUIRRELVM vm() const { return vm_; }

private:
    static void print(HSQUIRRELVM v, const SQChar* format, ...);
    std::string lastError();

    HSQUIRRELVM vm_;
    std::string printed_;
};

} // namespace tinelo::test
