// A test script VM with the graphics natives as well as the standard libraries, and the
// root-table slots the graphics tests hand to scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cairo.h>

#include "graphics/natives/PointerUserdata.h"
#include "tests/support/TestScript.h"

namespace tinelo::test {

class GraphicsScript : public TestScript {
public:
    GraphicsScript();

    // Root-table slots, for values a script left there and for handing values to scripts.
    PointerArg pointer(const char* name);
    void setBytes(const char* name, const std::vector<unsigned char>& bytes); // a byteptr
    void setForeignUserdata(const char* name, uint32_t size); // a userdata not made by the natives
    // A userdata holding the bytes, as an embed literal does.
    void setLiteral(const char* name, const std::vector<unsigned char>& bytes);
    void setNullPointer(const char* name);
    void setPointer(const char* name, const void* address);      // of unknown kind, as user data's
    void setSurface(const char* name, cairo_surface_t* surface); // a surface the script borrows
};

} // namespace tinelo::test
