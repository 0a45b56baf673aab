// sqobject.cpp: reference counting, weak references, the collector chain, strings and type names.
#include "script/sqobject.h"

#include <cstdlib>
#include <vector>

#include "script/sqstate.h"
#include "script/sqstring.h"
#include "script/sqtable.h"

// A zero-byte request is raised to one byte, so a successful call returns a real block rather than
// whatever malloc(0) gives.
void* sq_malloc(SQUnsignedInteger size) {
    return std::malloc(size ? size : 1);
}
// The old size is ignored. A new size of 0 is raised to 1, so the block is resized rather than
// handed to realloc(p, 0), whose result varies by platform.
void* sq_realloc(void* p, SQUnsignedInteger, SQUnsignedInteger newsize) {
    return std::realloc(p, newsize ? newsize : 1);
}
// The size argument is ignored. std::free does the work alone.
void sq_free(void* p, SQUnsignedInteger) {
    std::free(p);
}

namespace {
// Objects waiting to be freed by the outermost release of this thread.
struct ReleaseQueue {
    // Set by the outermost release and cleared only when the queue has fully drained. While it is
    // set, every further release is queued.
    bool active = false;            // a release is under way: further ones are queued
    bool draining = false;          // the outermost release is freeing the queue
    // sq_defer_release recognises this pointer, so the queued object's own Release() proceeds to
    // delete it instead of being queued again.
    SQRefCounted* direct = nullptr; // the queued object being freed now
    // Objects appear here in the order they died. `next` indexes the next one to free, and both
    // are reset once it catches up.
    std::vector<SQRefCounted*> pending;
    size_t next = 0;
};
// The queue is per thread, so releases running on different threads never drain each other's
// objects.
thread_local ReleaseQueue t_releases;
} // namespace

// There are three cases. If the object is the one being drained, the mark is cleared and false is
// returned, so the object is deleted. If no release is active, this call becomes the outermost and
// deletes at once. Otherwise the object is queued and true is returned. For example, table A holds
// table B: A deletes itself, its destructor drops B, and B is queued. Then A's sq_end_release
// frees B, and B's own sq_end_release returns early because draining is set.
bool sq_defer_release(SQRefCounted* dead) {
    ReleaseQueue& q = t_releases;
    if (q.direct == dead) {
        q.direct = nullptr;
        return false;
    }
    if (!q.active) {
        q.active = true;
        return false;
    }
    // Dead already: a weak reference must not hand it out while it waits.
    if (dead->_weakref) {
        dead->_weakref->_obj._type = OT_NULL;
        dead->_weakref->_obj._unVal.raw = 0;
        dead->_weakref = nullptr;
    }
    q.pending.push_back(dead);
    return true;
}

void sq_end_release() {
    ReleaseQueue& q = t_releases;
    // A queued object's Release() ends with this call too. That nested call returns at once, and
    // the loop below keeps going.
    if (q.draining)
        return;
    q.draining = true;
    // In the order they died, so siblings' release hooks run in their container's order.
    while (q.next < q.pending.size()) {
        q.direct = q.pending[q.next++];
        q.direct->Release();
        // The vector is emptied only when every entry has been consumed, so entries queued by the
        // last free are never lost.
        if (q.next == q.pending.size()) {
            q.pending.clear();
            q.next = 0;
        }
    }
    // Both flags drop together after the queue is empty. The next release on this thread is then
    // an outermost one again.
    q.draining = false;
    q.active = false;
}

SQRefCounted::~SQRefCounted() {
    // Only the weak reference's view of the target is cleared. The weak reference has its own
    // count and lives on, reading null.
    if (_weakref) {
        _weakref->_obj._type = OT_NULL;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = nullptr;
    }
}

// The weak reference is created once on first request and then reused. It points back at this
// object without raising the object's count, and records the type `t` that it reports.
SQWeakRef* SQRefCounted::GetWeakRef(SQObjectType t) {
    if (!_weakref) {
        _weakref = new SQWeakRef();
        _weakref->_obj._type = t;
        _weakref->_obj._unVal.raw = 0;
        _weakref->_obj._unVal.pRefCounted = this;
    }
    return _weakref;
}

void SQWeakRef::Release() {
    // While the target is still alive, its type is still a counted one. The target then forgets
    // this weak reference, so its destructor won't write into freed memory.
    if (ISREFCOUNTED(_obj._type))
        _obj._unVal.pRefCounted->_weakref = nullptr;
    delete this;
}

// The object is pushed onto the front of the doubly linked chain.
void SQCollectable::AddToChain(SQCollectable** chain, SQCollectable* c) {
    c->_next = *chain;
    c->_prev = nullptr;
    if (*chain)
        (*chain)->_prev = c;
    *chain = c;
}

void SQCollectable::RemoveFromChain(SQCollectable** chain, SQCollectable* c) {
    // The head case is told apart by a null _prev. Because both links are cleared afterwards, a
    // second removal of the same object changes nothing.
    if (c->_prev) {
        c->_prev->_next = c->_next;
    } else if (*chain == c) {
        *chain = c->_next;
    }
    if (c->_next)
        c->_next->_prev = c->_prev;
    c->_next = nullptr;
    c->_prev = nullptr;
}

// A null `mt` clears the delegate. The method refuses the object itself, and any table whose
// delegate chain already reaches this object. For example, if A delegates to B, then
// B.SetDelegate(A) finds A->_delegate == B and fails.
bool SQDelegable::SetDelegate(SQTable* mt) {
    SQTable* temp = mt;
    if (temp == this)
        return false;
    while (temp) {
        if (temp->_delegate == this)
            return false; // cycle
        temp = temp->_delegate;
    }
    // The new table's count is raised before the old one is dropped. Re-setting the same delegate
    // therefore never frees it in between.
    if (mt)
        mt->_uiRef++;
    SQTable* old = _delegate;
    _delegate = mt;
    if (old && --old->_uiRef == 0)
        old->Release();
    return true;
}

bool SQDelegable::GetMetaMethod(SQVM*, SQMetaMethod mm, SQObjectPtr& res) {
    // Only the delegate is searched, keyed by the metamethod's name string from the shared state.
    // The object's own slots are not consulted.
    if (_delegate)
        return _delegate->Get(_sharedstate->_metamethods[mm], res);
    return false;
}

// Script closures, native closures and prototypes all report "function", and userdata and user
// pointers both report "userdata". An unknown type gives nullptr.
const SQChar* IdType2Name(SQObjectType t) {
    switch (_RAW_TYPE(t)) {
    case _RT_NULL: return "null";
    case _RT_INTEGER: return "integer";
    case _RT_FLOAT: return "float";
    case _RT_BOOL: return "bool";
    case _RT_STRING: return "string";
    case _RT_TABLE: return "table";
    case _RT_ARRAY: return "array";
    case _RT_GENERATOR: return "generator";
    case _RT_CLOSURE:
    case _RT_NATIVECLOSURE: return "function";
    case _RT_USERDATA:
    case _RT_USERPOINTER: return "userdata";
    case _RT_THREAD: return "thread";
    case _RT_FUNCPROTO: return "function";
    case _RT_CLASS: return "class";
    case _RT_INSTANCE: return "instance";
    case _RT_WEAKREF: return "weakref";
    default: return nullptr;
    }
}

const SQChar* GetTypeName(const SQObjectPtr& obj1) {
    return IdType2Name(sqtype(obj1));
}

SQHash sq_hash_string(const SQChar* s, SQInteger len) {
    SQHash h = (SQHash)len;
    // The step is len/32 with the low bit set, and one consecutive byte is read per step of the
    // length, so only a prefix is hashed. For len 100 the step is 3 and 33 bytes are read; for len
    // 32 the step is 1 and all 32 bytes are read.
    SQUnsignedInteger step = ((SQUnsignedInteger)len >> 5) | 1;
    for (SQUnsignedInteger l = (SQUnsignedInteger)len; l >= step; l -= step) {
        h = h ^ ((h << 5) + (h >> 2) + (unsigned short)(SQChar)(*(s++)));
    }
    return h;
}

// ---- strings -------------------------------------------------------------------------------

SQString* SQString::Create(SQSharedState* ss, const SQChar* s, SQInteger len) {
    // Strings are interned: equal contents yield the same object. The result is nullptr when
    // allocation fails.
    return ss->_stringtable->Add(ss, s, len);
}

void SQString::Release() {
    // Removing from the table also destroys and frees the string.
    SQStringTable* t = _sharedstate->_stringtable;
    t->Remove(this);
}

namespace {
// Hash for the intern table only. The table hash reads just a prefix of a long string, so
// long strings that differ only near their end (built in loops, paths) would share one
// chain; mixing in the last 16 bytes keeps them apart at a small cost.
SQHash InternHash(const SQChar* s, SQInteger len, SQHash tablehash) {
    if (len <= 32)
        return tablehash; // the table hash already covers every byte
    SQHash h = tablehash;
    for (SQInteger i = len - 16; i < len; i++)
        h = (h ^ (unsigned char)s[i]) * 16777619u;
    return h;
}
} // namespace

// The table starts with 256 slots and only ever doubles. The slot count stays a power of two,
// which the `& (size - 1)` masks depend on.
SQStringTable::SQStringTable() : _numofslots(0), _slotused(0) {
    _strings = nullptr;
    Resize(256);
}

SQStringTable::~SQStringTable() {
    // Strings still referenced at close belong to no one any more.
    for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
        SQString* s = _strings[i];
        while (s) {
            SQString* next = s->_next;
            s->~SQString();
            std::free(s);
            s = next;
        }
    }
    std::free(_strings);
}

void SQStringTable::Resize(SQInteger size) {
    SQString** nt = (SQString**)std::calloc(size, sizeof(SQString*));
    for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
        SQString* p = _strings[i];
        while (p) {
            SQString* next = p->_next;
            // Strings are re-slotted by their stored intern hash without rehashing. `size` must be
            // a power of two.
            SQHash h = p->_internhash & (size - 1);
            p->_next = nt[h];
            nt[h] = p;
            p = next;
        }
    }
    std::free(_strings);
    _strings = nt;
    _numofslots = size;
}

SQString* SQStringTable::Add(SQSharedState* ss, const SQChar* news, SQInteger len) {
    // A negative length means a NUL-terminated string.
    if (len < 0)
        len = (SQInteger)std::strlen(news);
    SQHash th = sq_hash_string(news, len);
    SQHash ih = InternHash(news, len, th);
    for (SQString* s = _strings[ih & (_numofslots - 1)]; s; s = s->_next) {
        // The stored hash is compared first as a cheap filter. The byte compare uses the length,
        // so strings with embedded zeros still match exactly.
        if (s->_internhash == ih && s->_len == len && std::memcmp(news, s->_val, len) == 0)
            return s;
    }
    void* mem = std::malloc(sizeof(SQString) + len);
    if (!mem)
        return nullptr;
    // The string is placement-constructed in malloc'd memory. Remove and the table destructor undo
    // this with an explicit destructor call and free.
    SQString* t = new (mem) SQString;
    t->_sharedstate = ss;
    std::memcpy(t->_val, news, len);
    t->_val[len] = 0;
    t->_len = len;
    t->_hash = th;
    t->_internhash = ih;
    SQHash slot = ih & (_numofslots - 1);
    t->_next = _strings[slot];
    _strings[slot] = t;
    _slotused++;
    // _slotused counts strings, not occupied slots. The 257th string in 256 slots therefore grows
    // the table to 512, keeping chains short on average.
    if (_slotused > _numofslots)
        Resize(_numofslots * 2);
    return t;
}

void SQStringTable::Remove(SQString* bs) {
    // Only the string's own chain is searched. A string that isn't found is left untouched.
    SQHash h = bs->_internhash & (_numofslots - 1);
    SQString* prev = nullptr;
    for (SQString* s = _strings[h]; s; prev = s, s = s->_next) {
        if (s == bs) {
            if (prev)
                prev->_next = s->_next;
            else
                _strings[h] = s->_next;
            _slotused--;
            s->~SQString();
            std::free(s);
            return;
        }
    }
}
