// sqtable.h: the hash table. A chained scatter table whose node array, hash and collision
// rules fix the iteration order that scripts walking a table observe.
#pragma once

#include "script/sqobject.h"
#include "script/sqstring.h"

inline SQHash HashObj(const SQObject& key) {
    switch (sqtype(key)) {
    case OT_STRING: return _string(key)->_hash;
    case OT_FLOAT: return (SQHash)sq_float_to_int(_float(key));
    case OT_BOOL:
    case OT_INTEGER: return (SQHash)_integer(key);
    default: return (SQHash)(((size_t)_refcounted(key)) >> 3);
    }
}

struct SQTable : SQDelegable {
    struct _HashNode {
        SQObjectPtr val;
        SQObjectPtr key;
        _HashNode* next = nullptr;
    };

    // A table sized for nInitialSize slots (node count: the smallest power of two >= 4 and >= n).
    static SQTable* Create(SQSharedState* ss, SQInteger nInitialSize);
    ~SQTable() override;
    // Frees the spare node arrays of a shared state (at its close).
    static void FreeSpareNodes(SQSharedState* ss);
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;

    SQTable* Clone();
    inline bool Get(const SQObjectPtr& key, SQObjectPtr& val) {
        if (sqtype(key) == OT_STRING)
            return GetStr(_string(key), val);
        if (sqtype(key) == OT_NULL)
            return false;
        _HashNode* n = _Get(key, HashObj(key) & (_numofnodes - 1));
        if (n) {
            val = _realval(n->val);
            return true;
        }
        return false;
    }
    void Remove(const SQObjectPtr& key);
    bool Set(const SQObjectPtr& key, const SQObjectPtr& val);     // existing slot only
    bool NewSlot(const SQObjectPtr& key, const SQObjectPtr& val); // true when the key was new
    // Iteration: refpos is the node index to start at; returns the next index or -1 at the end.
    SQInteger Next(bool getweakrefs, const SQObjectPtr& refpos, SQObjectPtr& outkey,
                   SQObjectPtr& outval);
    SQInteger CountUsed() const { return _usednodes; }
    void Clear();

    inline _HashNode* _Get(const SQObjectPtr& key, SQHash hash) {
        _HashNode* n = &_nodes[hash];
        do {
            if (_rawval(n->key) == _rawval(key) && sqtype(n->key) == sqtype(key))
                return n;
        } while ((n = n->next));
        return nullptr;
    }
    inline bool GetStr(SQString* key, SQObjectPtr& val) {
        _HashNode* n = &_nodes[key->_hash & (_numofnodes - 1)];
        do {
            if (sqtype(n->key) == OT_STRING && _string(n->key) == key) {
                val = _realval(n->val);
                return true;
            }
        } while ((n = n->next));
        return false;
    }

    _HashNode* _nodes = nullptr;
    SQInteger _numofnodes = 0;
    SQInteger _usednodes = 0;

private:
    explicit SQTable(SQSharedState* ss, SQInteger nInitialSize);
    void AllocNodes(SQInteger nSize);
    // Gives back a node array whose keys and values are all null (kept as a spare or freed).
    void FreeNodes(_HashNode* nodes, SQInteger count);
    // Puts a new key (its bits, no reference taken) at its main position or in a free node
    // chained from it; null when no free node is left (the key stays placed all the same).
    _HashNode* Place(const SQObject& key, SQHash mainpos);
    void Rehash(bool force);
    _HashNode* _firstfree = nullptr;
};
