// sqstring.h: interned, immutable byte strings. Equal text is the same object, so tables
// compare string keys by identity.
#pragma once

#include "script/sqobject.h"

// The longest string a script can make (64 MiB): far past what an editor script needs, and
// it keeps string lengths, which are 32-bit, clear of overflow.
constexpr SQInteger kMaxStringLength = (SQInteger(1) << 26) - 1;

struct SQString : SQRefCounted {
    SQSharedState* _sharedstate;
    SQString* _next; // chain in the intern table
    SQInteger _len;
    SQHash _hash;       // the table hash (fixes iteration order; samples only a prefix)
    SQHash _internhash; // over every byte: long strings sharing a prefix stay apart
    SQChar _val[1];     // _len bytes and a terminating zero

    // Returns the interned string for s (len -1: up to the terminator); null when the memory
    // for a new string is not there.
    static SQString* Create(SQSharedState* ss, const SQChar* s, SQInteger len = -1);
    void Release() override;
};

// The intern table of one shared state.
struct SQStringTable {
    SQStringTable();
    ~SQStringTable();
    SQString* Add(SQSharedState* ss, const SQChar* s, SQInteger len);
    void Remove(SQString* s);

private:
    void Resize(SQInteger size);
    SQString** _strings;
    SQUnsignedInteger _numofslots;
    SQUnsignedInteger _slotused;
};
