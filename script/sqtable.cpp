// sqtable.cpp: the chained scatter table. Node count is a power of two (at least 4); a key
// sits at its main position (hash & (size-1)) or in a free node chained from it, the free
// cursor walks down from the last node, and a full table is rebuilt by walking the old nodes
// upward. Iteration walks the nodes upward, so these rules fix the order scripts observe.
#include "script/sqtable.h"

#include <cstdlib>
#include <new>

#include "script/sqstate.h"

namespace {
constexpr SQInteger kMinNodes = 4;
// Arrays this large and larger are kept as spares (smaller ones come from the allocator's
// warm free lists anyway).
constexpr SQInteger kMinSpareNodes = 1024;

int SizeClass(SQInteger count) {
    int c = 0;
    while ((SQInteger(1) << c) < count)
        c++;
    return c;
}
} // namespace

SQTable::SQTable(SQSharedState* ss, SQInteger nInitialSize) {
    SQInteger pow2size = kMinNodes;
    while (nInitialSize > pow2size)
        pow2size <<= 1;
    _sharedstate = ss; // AllocNodes looks for a spare node array there
    AllocNodes(pow2size);
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}

SQTable* SQTable::Create(SQSharedState* ss, SQInteger nInitialSize) {
    return new SQTable(ss, nInitialSize);
}

SQTable::~SQTable() {
    SetDelegate(nullptr);
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
    }
    FreeNodes(_nodes, _numofnodes);
}

void SQTable::Release() {
    if (sq_defer_release(this))
        return;
    delete this;
    sq_end_release();
}

void SQTable::Mark(SQGrayList* wl) {
    if (_delegate) {
        SQObjectPtr d(_delegate);
        sq_gc_mark(d, wl);
    }
    for (SQInteger i = 0; i < _numofnodes; i++) {
        sq_gc_mark(_nodes[i].key, wl);
        sq_gc_mark(_nodes[i].val, wl);
    }
}

void SQTable::Finalize() {
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
    }
    _usednodes = 0;
    SetDelegate(nullptr);
}

void SQTable::AllocNodes(SQInteger nSize) {
    void*& spare = _sharedstate->_sparenodes[SizeClass(nSize)];
    if (nSize >= kMinSpareNodes && spare) {
        _nodes = static_cast<_HashNode*>(spare); // all null already
        spare = nullptr;
    } else {
        _nodes = static_cast<_HashNode*>(std::malloc(sizeof(_HashNode) * (size_t)nSize));
        if (!_nodes)
            throw std::bad_alloc();
        for (SQInteger i = 0; i < nSize; i++)
            new (&_nodes[i]) _HashNode();
    }
    _numofnodes = nSize;
    _firstfree = &_nodes[_numofnodes - 1];
}

void SQTable::FreeNodes(_HashNode* nodes, SQInteger count) {
    void*& spare = _sharedstate->_sparenodes[SizeClass(count)];
    if (count >= kMinSpareNodes && !spare && !_sharedstate->_closing) {
        for (SQInteger i = 0; i < count; i++)
            nodes[i].next = nullptr;
        spare = nodes;
        return;
    }
    for (SQInteger i = 0; i < count; i++)
        nodes[i].~_HashNode();
    std::free(nodes);
}

void SQTable::FreeSpareNodes(SQSharedState* ss) {
    for (void*& spare : ss->_sparenodes) {
        std::free(spare); // nodes of null values: nothing to destroy
        spare = nullptr;
    }
}

void SQTable::Rehash(bool force) {
    SQInteger oldsize = _numofnodes;
    if (oldsize < kMinNodes)
        oldsize = kMinNodes;
    _HashNode* nold = _nodes;
    SQInteger nold_count = _numofnodes;
    SQInteger nelems = CountUsed();
    if (nelems >= oldsize - oldsize / 4) {
        AllocNodes(oldsize * 2);
    } else if (nelems <= oldsize / 4 && oldsize > kMinNodes) {
        AllocNodes(oldsize / 2);
    } else if (force) {
        AllocNodes(oldsize);
    } else {
        return;
    }
    _usednodes = 0;
    // Keys and values move over; the new nodes always have room, so Place never fails here.
    for (SQInteger i = 0; i < nold_count; i++) {
        _HashNode* old = nold + i;
        if (sqtype(old->key) != OT_NULL) {
            _HashNode* n = Place(old->key, HashObj(old->key) & (_numofnodes - 1));
            old->key._type = OT_NULL; // its reference went with it
            old->key._unVal.raw = 0;
            n->val.MoveFrom(old->val);
            _usednodes++;
        }
    }
    FreeNodes(nold, nold_count);
}

SQTable* SQTable::Clone() {
    SQTable* nt = Create(_sharedstate, _numofnodes);
    SQInteger ridx = 0;
    SQObjectPtr key, val;
    while ((ridx = Next(true, SQObjectPtr(ridx), key, val)) != -1)
        nt->NewSlot(key, val);
    nt->SetDelegate(_delegate);
    return nt;
}

bool SQTable::NewSlot(const SQObjectPtr& key, const SQObjectPtr& val) {
    SQHash h = HashObj(key) & (_numofnodes - 1);
    _HashNode* n = _Get(key, h);
    if (n) {
        n->val = val;
        return false;
    }
    __AddRef(sqtype(key), key._unVal); // the table holds the key from here on, even on a rebuild
    n = Place(key, h);
    if (n) {
        n->val = val;
        _usednodes++;
        return true;
    }
    // Full: the rebuild takes the key along (with a null value), so this finds it.
    Rehash(true);
    return NewSlot(key, val);
}

SQTable::_HashNode* SQTable::Place(const SQObject& key, SQHash h) {
    _HashNode* n;
    _HashNode* mp = &_nodes[h];
    n = mp;
    if (sqtype(mp->key) != OT_NULL) {
        n = _firstfree;
        SQHash mph = HashObj(mp->key) & (_numofnodes - 1);
        _HashNode* othern = &_nodes[mph];
        if (mp > n && othern != mp) {
            // The occupant is not in its own main position: move it to the free node.
            while (othern->next != mp)
                othern = othern->next;
            othern->next = n;
            n->key.MoveFrom(mp->key);
            n->val.MoveFrom(mp->val);
            n->next = mp->next;
            mp->next = nullptr;
        } else {
            n->next = mp->next;
            mp->next = n;
            mp = n;
        }
    }
    // The key's bits only: the caller has accounted for its reference.
    mp->key._type = key._type;
    mp->key._unVal = key._unVal;
    for (;;) {
        if (sqtype(_firstfree->key) == OT_NULL && _firstfree->next == nullptr)
            return mp;
        if (_firstfree == _nodes)
            return nullptr;
        _firstfree--;
    }
}

SQInteger SQTable::Next(bool getweakrefs, const SQObjectPtr& refpos, SQObjectPtr& outkey,
                        SQObjectPtr& outval) {
    SQInteger idx = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
    while (idx < _numofnodes) {
        if (sqtype(_nodes[idx].key) != OT_NULL) {
            _HashNode& n = _nodes[idx];
            outkey = n.key;
            outval = getweakrefs ? (SQObject)n.val : _realval(n.val);
            return ++idx;
        }
        ++idx;
    }
    return -1;
}

bool SQTable::Set(const SQObjectPtr& key, const SQObjectPtr& val) {
    if (sqtype(key) == OT_NULL)
        return false;
    _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
    if (n) {
        n->val = val;
        return true;
    }
    return false;
}

void SQTable::Remove(const SQObjectPtr& key) {
    if (sqtype(key) == OT_NULL)
        return;
    _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
    if (n) {
        n->val.Null();
        n->key.Null();
        _usednodes--;
        Rehash(false);
    }
}

void SQTable::Clear() {
    for (SQInteger i = 0; i < _numofnodes; i++) {
        _nodes[i].key.Null();
        _nodes[i].val.Null();
    }
    _usednodes = 0;
    Rehash(true);
}
