// sqstdio.cpp: the io library: the file class over C stdio, stdin/stdout/stderr, and loading
// scripts (closure streams or source text) from files.
#include <cstdio>

#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/StdlibErrors.h"
#include "script/stdlib/include/sqstdio.h"

// ---- C stdio wrappers ----------------------------------------------------------------------

SQFILE sqstd_fopen(const SQChar* path, const SQChar* mode) {
    return (SQFILE)std::fopen(path, mode);
}

// Zero or negative sizes read nothing and never reach fread; the result is the count of whole
// items read.
SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
    if (size <= 0 || count <= 0)
        return 0;
    return (SQInteger)std::fread(buffer, (size_t)size, (size_t)count, (FILE*)file);
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
    if (size <= 0 || count <= 0)
        return 0;
    return (SQInteger)std::fwrite(buffer, (size_t)size, (size_t)count, (FILE*)file);
}

// Maps the script's origin constants to C's; an unknown origin answers -1 without seeking, and
// otherwise the answer is fseek's 0 or nonzero.
SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
    int whence;
    switch (origin) {
    case SQ_SEEK_CUR: whence = SEEK_CUR; break;
    case SQ_SEEK_END: whence = SEEK_END; break;
    case SQ_SEEK_SET: whence = SEEK_SET; break;
    default: return -1;
    }
    return std::fseek((FILE*)file, offset, whence);
}

SQInteger sqstd_ftell(SQFILE file) {
    return (SQInteger)std::ftell((FILE*)file);
}
SQInteger sqstd_fflush(SQFILE file) {
    return std::fflush((FILE*)file);
}
SQInteger sqstd_fclose(SQFILE file) {
    return std::fclose((FILE*)file);
}
SQInteger sqstd_feof(SQFILE file) {
    return std::feof((FILE*)file);
}

namespace {

// A stream over a C file; `owns` closes it with the object.
class SQFile : public SQStream {
public:
    SQFile(SQFILE handle, bool owns) : _handle(handle), _owns(owns) {}
    ~SQFile() override { Close(); }
    // Repeatable: the handle is cleared, so a second Close, or the destructor after an explicit
    // Close, closes nothing.
    void Close() {
        if (_handle && _owns)
            sqstd_fclose(_handle);
        _handle = nullptr;
        _owns = false;
    }
    // Reads items of size 1, so the answer is a byte count.
    SQInteger Read(void* buffer, SQInteger size) override {
        return sqstd_fread(buffer, 1, size, _handle);
    }
    SQInteger Write(void* buffer, SQInteger size) override {
        return sqstd_fwrite(buffer, 1, size, _handle);
    }
    SQInteger Flush() override { return sqstd_fflush(_handle); }
    SQInteger Tell() override { return sqstd_ftell(_handle); }
    // Finds the length by seeking to the end and then back to the saved position, so the position
    // is unchanged afterwards; each EOS call pays for these two seeks.
    SQInteger Len() override {
        SQInteger prev = Tell();
        Seek(0, SQ_SEEK_END);
        SQInteger size = Tell();
        Seek(prev, SQ_SEEK_SET);
        return size;
    }
    SQInteger Seek(SQInteger offset, SQInteger origin) override {
        return sqstd_fseek(_handle, offset, origin);
    }
    bool IsValid() override { return _handle != nullptr; }
    // At the end when the position equals the length, even before a read has failed; a stream
    // without positions (a pipe) is at the end once the C library says so.
    bool EOS() override {
        SQInteger pos = Tell();
        if (pos < 0)
            return sqstd_feof(_handle) != 0;
        return pos == Len();
    }
    SQFILE Handle() { return _handle; }

private:
    SQFILE _handle;
    bool _owns;
};

SQInteger file_release(SQUserPointer p, SQInteger) {
    delete static_cast<SQFile*>(p);
    return 1;
}

// Two forms. A file name and a mode are opened and owned. A raw handle pointer is owned when the
// third argument is not null, except for a bool, whose value decides; sqstd_createfile passes 1 to
// own and null to borrow.
SQInteger file_constructor(HSQUIRRELVM v) {
    SQFILE handle = nullptr;
    bool owns = true;
    if (sq_gettype(v, 2) == OT_STRING && sq_gettype(v, 3) == OT_STRING) {
        const SQChar *filename, *mode;
        sq_getstring(v, 2, &filename);
        sq_getstring(v, 3, &mode);
        handle = sqstd_fopen(filename, mode);
        if (!handle)
            return sq_throwerror(v, "cannot open file");
    } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
        owns = sq_gettype(v, 3) != OT_NULL;
        if (sq_gettype(v, 3) == OT_BOOL) {
            SQBool b;
            sq_getbool(v, 3, &b);
            owns = b != 0;
        }
        sq_getuserpointer(v, 2, &handle);
    } else {
        return sq_throwerror(v, "wrong parameter");
    }
    SQFile* f = new SQFile(handle, owns);
    if (SQ_FAILED(sq_setinstanceup(v, 1, f))) {
        delete f;
        return sq_throwerror(v, "cannot create file");
    }
    sq_setreleasehook(v, 1, file_release);
    return 0;
}

SQInteger file__typeof(HSQUIRRELVM v) {
    sq_pushstring(v, "file", -1);
    return 1;
}

// The count 3 covers this, the name or handle, and the mode or ownership flag; the mask checks
// only that this is an instance.
const SQRegFunction file_methods[] = {{"constructor", file_constructor, 3, "x"},
                                      {"_typeof", file__typeof, 1, "x"},
                                      {nullptr, nullptr, 0, nullptr}};

// ---- loading -------------------------------------------------------------------------------

// The closure-stream reader over a file: -1 once nothing is left.
SQInteger file_read(SQUserPointer file, SQUserPointer buf, SQInteger size) {
    // A short read still answers its own count; only a read of 0 bytes becomes -1.
    SQInteger ret = sqstd_fread(buf, 1, size, (SQFILE)file);
    return ret != 0 ? ret : -1;
}

SQInteger file_write(SQUserPointer file, SQUserPointer buf, SQInteger size) {
    return sqstd_fwrite(buf, 1, size, (SQFILE)file);
}

// Character readers for source text; each answers 0 at the end.
SQInteger lex_bytes(SQUserPointer file) {
    unsigned char c;
    return sqstd_fread(&c, 1, 1, (SQFILE)file) == 1 ? (SQInteger)c : 0;
}

SQInteger lex_utf16(SQUserPointer file, bool bigEndian) {
    // Each code unit is two bytes in the file's order: bytes 41 00 give 0x0041 little-endian and
    // 0x4100 big-endian. A lone trailing byte ends the text.
    unsigned char b[2];
    if (sqstd_fread(b, 1, 2, (SQFILE)file) != 2)
        return 0;
    return bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
}
SQInteger lex_utf16le(SQUserPointer file) {
    return lex_utf16(file, false);
}
SQInteger lex_utf16be(SQUserPointer file) {
    return lex_utf16(file, true);
}

// UTF-8 to code points; a code point above 255 is then refused by the lexer.
SQInteger lex_utf8(SQUserPointer file) {
    unsigned char c;
    if (sqstd_fread(&c, 1, 1, (SQFILE)file) != 1)
        return 0;
    if (c < 0x80)
        return c;
    // The lead byte sets how many continuation bytes follow: 110xxxxx one, 1110xxxx two, 11110xxx
    // three; any other byte at or above 0x80 is answered as itself. Example: E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC.
    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
    SQInteger cp = extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : extra == 3 ? (c & 0x07) : c;
    for (int i = 0; i < extra; i++) {
        unsigned char t;
        // Text that ends inside a sequence ends the source.
        if (sqstd_fread(&t, 1, 1, (SQFILE)file) != 1)
            return 0;
        cp = (cp << 6) | (t & 0x3F);
    }
    return cp;
}

// Script loadfile(name, printerror?): leaves the compiled closure as the result without running
// it.
SQInteger g_io_loadfile(HSQUIRRELVM v) {
    const SQChar* filename;
    SQBool printerror = SQFalse;
    sq_getstring(v, 2, &filename);
    if (sq_gettop(v) >= 3)
        sq_getbool(v, 3, &printerror);
    if (SQ_SUCCEEDED(sqstd_loadfile(v, filename, printerror)))
        return 1;
    return SQ_ERROR;
}

// Script dofile(name, printerror?): runs the file with the caller's this and answers the script's
// return value.
SQInteger g_io_dofile(HSQUIRRELVM v) {
    const SQChar* filename;
    SQBool printerror = SQFalse;
    sq_getstring(v, 2, &filename);
    if (sq_gettop(v) >= 3)
        sq_getbool(v, 3, &printerror);
    sq_push(v, 1); // the caller's `this`
    if (SQ_SUCCEEDED(sqstd_dofile(v, filename, SQTrue, printerror)))
        return 1;
    return SQ_ERROR;
}

// The closure to write is the second argument, which is on top of the stack when this runs.
SQInteger g_io_writeclosuretofile(HSQUIRRELVM v) {
    const SQChar* filename;
    sq_getstring(v, 2, &filename);
    if (SQ_SUCCEEDED(sqstd_writeclosuretofile(v, filename)))
        return 1;
    return SQ_ERROR;
}

const SQRegFunction io_globals[] = {{"loadfile", g_io_loadfile, -2, ".sb"},
                                    {"dofile", g_io_dofile, -2, ".sb"},
                                    {"writeclosuretofile", g_io_writeclosuretofile, 3, ".sc"},
                                    {nullptr, nullptr, 0, nullptr}};

} // namespace

// Makes a file instance through the registered class, passing 1 or null as the ownership flag that
// file_constructor reads. On success the instance is left on top of the stack; on failure the
// stack is back at its starting height.
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
    SQInteger top = sq_gettop(v);
    if (!sqstd_push_registered_class(v, "std_file"))
        return sq_throwerror(v, "the io library is not registered");
    sq_pushroottable(v);
    sq_pushuserpointer(v, file);
    if (own)
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) {
        sq_remove(v, -2);
        return SQ_OK;
    }
    sq_settop(v, top);
    return SQ_ERROR;
}

// The handle still belongs to the instance, so closing it through this pointer would leave the
// instance holding a closed handle.
SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE* file) {
    SQFile* f = nullptr;
    if (SQ_SUCCEEDED(sq_getinstanceup(v, idx, (SQUserPointer*)&f, SQSTD_FILE_TYPE_TAG)) && f) {
        *file = f->Handle();
        return SQ_OK;
    }
    return sq_throwerror(v, "not a file");
}

// Reads the first two bytes as a little-endian tag. The bytecode tag selects the closure reader,
// and byte-order marks select a character reader. Anything else, including a file shorter than two
// bytes (tag 0), is rewound and read as plain bytes. On success the closure is left on the stack.
SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror) {
    SQFILE file = sqstd_fopen(filename, "rb");
    if (!file)
        return sq_throwerror(v, sqstderror::kCannotOpenFile);
    unsigned char head[2] = {0, 0};
    SQInteger got = sqstd_fread(head, 1, 2, file);
    const unsigned tag = got == 2 ? (unsigned)(head[0] | head[1] << 8) : 0;
    SQRESULT res;
    if (tag == SQ_BYTECODE_STREAM_TAG) {
        // The stream begins with the marker it was written with: read it again from the start.
        sqstd_fseek(file, 0, SQ_SEEK_SET);
        res = sq_readclosure(v, file_read, file);
    } else {
        SQLEXREADFUNC feed = lex_bytes;
        switch (tag) {
        case 0xFEFF: feed = lex_utf16le; break; // bytes FF FE
        case 0xFFFE: feed = lex_utf16be; break; // bytes FE FF
        case 0xBBEF: {                          // bytes EF BB: UTF-8 only when BF follows
            unsigned char third;
            if (sqstd_fread(&third, 1, 1, file) != 1 || third != 0xBF) {
                sqstd_fclose(file);
                return sq_throwerror(v, "Unrecognozed ecoding");
            }
            // The three marker bytes have been consumed, so the lexer starts at the first
            // character after them; the UTF-16 marks are skipped the same way, by not rewinding.
            feed = lex_utf8;
            break;
        }
        default: sqstd_fseek(file, 0, SQ_SEEK_SET); break;
        }
        res = sq_compile(v, feed, file, filename, printerror);
    }
    // The file is closed whether loading succeeded or not.
    sqstd_fclose(file);
    return res;
}

// The caller must push this just before calling: after loading, the closure sits above it, and
// sq_push(v, -2) copies this as the call's one argument.
SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror) {
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror)))
        return SQ_ERROR;
    sq_push(v, -2); // `this`
    if (SQ_SUCCEEDED(sq_call(v, 1, retval, SQTrue))) {
        // After the call the closure lies under the result when retval is set and is on top
        // otherwise, so this removes only the closure.
        sq_remove(v, retval ? -2 : -1); // the closure
        return SQ_OK;
    }
    // On failure only the closure is popped.
    sq_pop(v, 1);
    return SQ_ERROR;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar* filename) {
    // wb+ truncates any existing file of that name.
    SQFILE file = sqstd_fopen(filename, "wb+");
    if (!file)
        return sq_throwerror(v, sqstderror::kCannotOpenFile);
    SQRESULT res = sq_writeclosure(v, file_write, file);
    // Buffered bytes are written at the close: a full disk shows only there.
    if (sqstd_fclose(file) != 0 && SQ_SUCCEEDED(res))
        return sq_throwerror(v, "io error (write function failure)");
    return res;
}

SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sqstd_declare_stream(v, "file", SQSTD_FILE_TYPE_TAG, "std_file", file_methods,
                                       io_globals)))
        return SQ_ERROR;
    const struct {
        const char* name;
        FILE* handle;
    } standard[] = {{"stdout", stdout}, {"stdin", stdin}, {"stderr", stderr}};
    for (auto& s : standard) {
        sq_pushstring(v, s.name, -1);
        if (SQ_FAILED(sqstd_createfile(v, s.handle, SQFalse))) {
            sq_settop(v, top);
            return SQ_ERROR;
        }
        // Each standard stream becomes a slot in the value under the name and the new file object.
        // They are made borrowed (SQFalse), so releasing them never closes the process streams.
        sq_newslot(v, -3, SQFalse);
    }
    // Puts the stack back at its height before registering, whatever the declaration pushed.
    sq_settop(v, top);
    return SQ_OK;
}
