// sqstate.cpp: the shared state, host references and the cycle collector.
//
// Memory is reference counted; cycles (a widget tree whose children point back at their
// parent, a closure stored in the table it was made for) are reclaimed here: mark everything
// reachable from the roots, then finalize (drop every reference of) each unmarked object so
// the cycles fall apart and reference counting frees them. Release hooks run in the
// destructors, so they run exactly once whichever path frees an object.
#include "script/sqstate.h"

#include <cstdint>
#include <cstdlib>

#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqtable.h"
#include "script/squserdata.h"
#include "script/sqvm.h"

namespace {
const SQChar* const kMetaMethodNames[MT_LAST] = {SQ_METAMETHOD_NAMES};

void MarkProto(SQFunctionProto* p, SQGrayList* wl) {
    for (auto& l : p->_literals)
        sq_gc_mark(l, wl);
    for (auto& f : p->_functions)
        MarkProto(_funcproto(f), wl);
}
} // namespace

void sq_gc_mark(const SQObject& o, SQGrayList* wl) {
    switch (sqtype(o)) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_USERDATA:
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
    case OT_GENERATOR:
    case OT_THREAD:
    case OT_CLASS:
    case OT_INSTANCE: {
        SQCollectable* c = static_cast<SQCollectable*>(o._unVal.pRefCounted);
        if (!c->_marked) {
            c->_marked = true;
            wl->push_back(c);
        }
        break;
    }
    case OT_FUNCPROTO: MarkProto(_funcproto(o), wl); break;
    default: break; // strings, numbers; weak references keep nothing alive
    }
}

// ---- host references -----------------------------------------------------------------------

void RefTable::AddRef(const SQObject& obj) {
    RefNode& n = _refs[_rawval(obj)];
    if (n.refs++ == 0)
        n.obj = obj;
}

SQBool RefTable::Release(const SQObject& obj) {
    auto it = _refs.find(_rawval(obj));
    if (it == _refs.end())
        return SQTrue;
    if (--it->second.refs == 0) {
        RefNode dead = it->second; // the object may die only after the map is consistent
        _refs.erase(it);
        return SQTrue;
    }
    return SQFalse;
}

void RefTable::Mark(SQGrayList* wl) {
    for (auto& n : _refs)
        sq_gc_mark(n.second.obj, wl);
}

// ---- shared state --------------------------------------------------------------------------

SQSharedState::SQSharedState() {
    _stringtable = new SQStringTable();
}

void SQSharedState::Init() {
    _metamethodsmap = SQTable::Create(this, MT_LAST - 1);
    for (SQInteger i = 0; i < MT_LAST; i++) {
        SQObjectPtr name(SQString::Create(this, kMetaMethodNames[i], -1));
        _metamethods.push_back(name);
        _table(_metamethodsmap)->NewSlot(name, SQObjectPtr(i));
    }
    _constructoridx = SQString::Create(this, "constructor", -1);
    _registry = SQTable::Create(this, 0);
    _consts = SQTable::Create(this, 0);
}

bool SQSharedState::IsMetaMethodName(const SQChar* name) {
    for (auto n : kMetaMethodNames)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

SQInteger SQSharedState::GetMetaMethodIdxByName(const SQObjectPtr& name) {
    if (sqtype(name) != OT_STRING)
        return -1;
    SQObjectPtr ret;
    if (_table(_metamethodsmap)->Get(name, ret))
        return _integer(ret);
    return -1;
}

SQChar* SQSharedState::GetScratchPad(SQInteger size) {
    if (size > 0) {
        if (_scratchpadsize < size) {
            size_t newsize = (size_t)size + ((size_t)size >> 1);
            if (newsize > (size_t)INT32_MAX)
                newsize = (size_t)size;
            auto* bigger = (SQChar*)std::realloc(_scratchpad, newsize);
            if (!bigger)
                return nullptr; // the old pad stays as it was
            _scratchpad = bigger;
            _scratchpadsize = (SQInteger)newsize;
        } else if (_scratchpadsize >= (size << 5)) {
            SQInteger newsize = _scratchpadsize >> 1;
            _scratchpad = (SQChar*)std::realloc(_scratchpad, newsize);
            _scratchpadsize = newsize;
        }
    }
    return _scratchpad;
}

namespace {
// Finalizes the given objects and lets reference counting free them.
SQInteger FreeObjects(std::vector<SQCollectable*>& dead) {
    for (auto c : dead)
        c->_uiRef++;
    for (auto c : dead)
        c->Finalize();
    SQInteger n = (SQInteger)dead.size();
    for (auto c : dead) {
        if (--c->_uiRef == 0)
            c->Release();
    }
    return n;
}
} // namespace

SQInteger SQSharedState::CollectGarbage(SQVM* vm) {
    for (SQCollectable* c = _gc_chain; c; c = c->_next)
        c->_marked = false;
    SQGrayList gray;
    sq_gc_mark(_root_vm, &gray);
    sq_gc_mark(SQObjectPtr(vm), &gray);
    sq_gc_mark(_registry, &gray);
    sq_gc_mark(_consts, &gray);
    sq_gc_mark(_metamethodsmap, &gray);
    sq_gc_mark(_table_default_delegate, &gray);
    sq_gc_mark(_array_default_delegate, &gray);
    sq_gc_mark(_string_default_delegate, &gray);
    sq_gc_mark(_number_default_delegate, &gray);
    sq_gc_mark(_generator_default_delegate, &gray);
    sq_gc_mark(_closure_default_delegate, &gray);
    sq_gc_mark(_thread_default_delegate, &gray);
    sq_gc_mark(_class_default_delegate, &gray);
    sq_gc_mark(_instance_default_delegate, &gray);
    sq_gc_mark(_weakref_default_delegate, &gray);
    _refs_table.Mark(&gray);
    while (!gray.empty()) {
        SQCollectable* c = gray.back();
        gray.pop_back();
        c->Mark(&gray);
    }
    std::vector<SQCollectable*> dead;
    // A count of 0 means it is already queued to be freed (a collection from a release hook).
    for (SQCollectable* c = _gc_chain; c; c = c->_next)
        if (!c->_marked && c->_uiRef > 0)
            dead.push_back(c);
    return FreeObjects(dead);
}

SQSharedState::~SQSharedState() {
    _closing = true;
    _constructoridx.Null();
    _table_default_delegate.Null();
    _array_default_delegate.Null();
    _string_default_delegate.Null();
    _number_default_delegate.Null();
    _generator_default_delegate.Null();
    _closure_default_delegate.Null();
    _thread_default_delegate.Null();
    _class_default_delegate.Null();
    _instance_default_delegate.Null();
    _weakref_default_delegate.Null();
    _refs_table.Finalize();
    _registry.Null();
    _consts.Null();
    _metamethodsmap.Null();
    // Everything still alive is unreachable now: break all cycles, then free.
    for (int pass = 0; pass < 4 && _gc_chain; pass++) {
        std::vector<SQCollectable*> all;
        for (SQCollectable* c = _gc_chain; c; c = c->_next)
            all.push_back(c);
        FreeObjects(all);
        if (pass == 0)
            _root_vm.Null();
    }
    _metamethods.clear();
    SQTable::FreeSpareNodes(this);
    std::free(_scratchpad);
    delete _stringtable;
}
