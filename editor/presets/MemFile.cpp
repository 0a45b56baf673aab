// The archive-in-memory file functions.
#include "editor/presets/MemFile.h"

#include <algorithm>

namespace tinelo {

voidpf memFileOpen(voidpf opaque, const char*, int) {
    auto* file = static_cast<MemFile*>(opaque);
    // Each open restarts at the first byte and hands back the same MemFile; name and mode are
    // ignored.
    file->pos = 0;
    return file;
}

uLong memFileRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* file = static_cast<MemFile*>(stream);
    const std::int64_t left = std::int64_t(file->size) - std::int64_t(file->pos);
    // The count is the smallest of what is left, the request and 0x7FFFFFFF, and never below 0:
    // size 100, pos 90 and a request of 50 read 10.
    const std::int64_t count = std::max<std::int64_t>(
        0, std::min<std::int64_t>(left, std::int64_t(std::min<uLong>(size, 0x7FFFFFFF))));
    std::copy_n(file->data + file->pos, count, static_cast<unsigned char*>(buf));
    file->pos += std::uint32_t(count);
    return uLong(count);
}

uLong memFileWrite(voidpf, voidpf, const void*, uLong) {
    // Nothing can be written; zero bytes is the answer.
    return 0;
}

long memFileTell(voidpf, voidpf stream) {
    return long(static_cast<MemFile*>(stream)->pos);
}

long memFileSeek(voidpf, voidpf stream, uLong offset, int origin) {
    auto* file = static_cast<MemFile*>(stream);
    // Positions are 32-bit: the offset is taken as a signed 32-bit distance.
    const std::int64_t distance = std::int32_t(std::uint32_t(offset));
    std::int64_t pos;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: pos = distance; break;
    case ZLIB_FILEFUNC_SEEK_CUR: pos = std::int64_t(file->pos) + distance; break;
    case ZLIB_FILEFUNC_SEEK_END: pos = std::int64_t(file->size) + distance; break;
    default: return -1;
    }
    // The position is clamped to the data, so seeking past the end stops at the end and before the
    // start stops at 0.
    file->pos = std::uint32_t(std::clamp<std::int64_t>(pos, 0, file->size));
    return 0;
}

int memFileClose(voidpf, voidpf stream) {
    if (!stream)
        return -1;
    // This is what frees the MemFile that fillMemFileFunctions allocated.
    delete static_cast<MemFile*>(stream);
    return 0;
}

int memFileError(voidpf, voidpf) {
    return 0;
}

void fillMemFileFunctions(zlib_filefunc_def* table, const void* data, std::uint32_t size) {
    table->zopen_file = memFileOpen;
    table->zread_file = memFileRead;
    table->zwrite_file = memFileWrite;
    table->ztell_file = memFileTell;
    table->zseek_file = memFileSeek;
    table->zclose_file = memFileClose;
    table->zerror_file = memFileError;
    // The MemFile points into the caller's bytes, which must outlive the table.
    table->opaque = new MemFile{static_cast<const unsigned char*>(data), size, 0};
}

} // namespace tinelo
