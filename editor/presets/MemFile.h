// MemFile: minizip's file functions over an archive held in memory, so that the factory
// preset archive embedded in the GUI script is read without a file.
#pragma once

#include <cstdint>

#include <ioapi.h>

namespace tinelo {

struct MemFile {
    const unsigned char* data;
    std::uint32_t size;
    std::uint32_t pos;
};

// The seven functions of the table. The MemFile is both the table's opaque value and the
// stream the open function hands back; closing deletes it.
voidpf memFileOpen(voidpf opaque, const char* filename, int mode);
uLong memFileRead(voidpf opaque, voidpf stream, void* buf, uLong size);
uLong memFileWrite(voidpf opaque, voidpf stream, const void* buf, uLong size);
long memFileTell(voidpf opaque, voidpf stream);
long memFileSeek(voidpf opaque, voidpf stream, uLong offset, int origin);
int memFileClose(voidpf opaque, voidpf stream);
int memFileError(voidpf opaque, voidpf stream);

// Fills `table` with the functions and a new MemFile over the bytes as its opaque value.
void fillMemFileFunctions(zlib_filefunc_def* table, const void* data, std::uint32_t size);

} // namespace tinelo
