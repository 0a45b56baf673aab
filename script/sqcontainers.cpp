// sqcontainers.cpp: arrays, closures, native closures, userdata, classes and instances:
// creation, copying, the collector's mark and finalize, and release (hooks run once).
#include <cstdlib>

#include "script/sqarray.h"
#include "script/sqclass.h"
#include "script/sqclosure.h"
#include "script/sqstate.h"
#include "script/sqtable.h"
#include "script/squserdata.h"

// ---- arrays --------------------------------------------------------------------------------

SQArray::SQArray(SQSharedState* ss) {
    _sharedstate = ss;
    // Registers the array on the shared state's collector chain; the destructor unlinks it.
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}
SQArray* SQArray::Create(SQSharedState* ss, SQInteger n) {
    SQArray* a = new SQArray(ss);
    // A count of zero or less gives an empty array. If Resize fails, the array is freed and
    // nullptr is returned.
    if (n > 0 && !a->Resize(n)) {
        delete a;
        return nullptr;
    }
    return a;
}
SQArray::~SQArray() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
}
// When sq_defer_release returns true, the object is not freed here. Otherwise it is deleted, and
// sq_end_release follows.
void SQArray::Release() {
    if (sq_defer_release(this))
        return;
    delete this;
    sq_end_release();
}
void SQArray::Mark(SQGrayList* wl) {
    for (auto& v : _values)
        sq_gc_mark(v, wl);
}

// A non-integer refpos starts at 0. The return value is the next position, or -1 past the end. For
// example, refpos 2 on a 3-element array yields key 2 and returns 3; a call with 3 then returns
// -1.
SQInteger SQArray::Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval) {
    SQInteger idx = sqtype(refpos) == OT_INTEGER ? _integer(refpos) : 0;
    while (idx < (SQInteger)_values.size()) {
        outkey = idx;
        outval = _realval(_values[idx]);
        return ++idx;
    }
    return -1;
}

SQArray* SQArray::Clone() {
    SQArray* a = Create(_sharedstate, 0);
    // If assign fails, the partly built copy is freed and nullptr is returned.
    if (!a->_values.assign(_values)) {
        delete a;
        return nullptr;
    }
    return a;
}

bool SQArray::Extend(const SQArray* a) {
    // The count is read before reserving, so extending an array with itself copies exactly its
    // original elements. For example, 3 elements become 6.
    SQInteger n = a->_values.size(); // a may be this array
    if (!_values.reserve(_values.size() + n))
        return false;
    for (SQInteger i = 0; i < n; i++)
        _values.push_back(a->_values[i]);
    return true;
}

bool SQArray::Insert(SQInteger idx, const SQObject& val) {
    // idx equal to the size is allowed, which appends; Remove below requires idx to be below the
    // size.
    if (idx < 0 || idx > _values.size())
        return false;
    return _values.insert(idx, val);
}

bool SQArray::Remove(SQInteger idx) {
    if (idx < 0 || idx >= _values.size())
        return false;
    _values.erase(idx);
    return true;
}

// ---- closures ------------------------------------------------------------------------------

SQClosure::SQClosure(SQSharedState* ss, SQFunctionProto* func) {
    _function = func;
    _sharedstate = ss;
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}
SQClosure* SQClosure::Create(SQSharedState* ss, SQFunctionProto* func) {
    return new SQClosure(ss, func);
}
SQClosure::~SQClosure() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
}
void SQClosure::Release() {
    if (sq_defer_release(this))
        return;
    delete this;
    sq_end_release();
}
// Only the prototype, the outer values and the default parameters are marked; _env is not.
void SQClosure::Mark(SQGrayList* wl) {
    sq_gc_mark(_function, wl);
    for (auto& v : _outervalues)
        sq_gc_mark(v, wl);
    for (auto& v : _defaultparams)
        sq_gc_mark(v, wl);
}
void SQClosure::Finalize() {
    _outervalues.clear();
    _defaultparams.clear();
}
// The clone shares the prototype and _env, and receives copies of the outer value and default
// parameter vectors.
SQClosure* SQClosure::Clone() {
    SQClosure* c = Create(_sharedstate, proto());
    c->_env = _env;
    c->_outervalues = _outervalues;
    c->_defaultparams = _defaultparams;
    return c;
}

SQNativeClosure::SQNativeClosure(SQSharedState* ss, SQFUNCTION func) : _function(func) {
    _sharedstate = ss;
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}
SQNativeClosure* SQNativeClosure::Create(SQSharedState* ss, SQFUNCTION func) {
    return new SQNativeClosure(ss, func);
}
SQNativeClosure::~SQNativeClosure() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
}
void SQNativeClosure::Release() {
    if (sq_defer_release(this))
        return;
    delete this;
    sq_end_release();
}
// Only the outer values are marked; _env and _name are not.
void SQNativeClosure::Mark(SQGrayList* wl) {
    for (auto& v : _outervalues)
        sq_gc_mark(v, wl);
}
SQNativeClosure* SQNativeClosure::Clone() {
    SQNativeClosure* c = Create(_sharedstate, _function);
    c->_env = _env;
    c->_name = _name;
    c->_outervalues = _outervalues;
    c->_typecheck = _typecheck;
    c->_nparamscheck = _nparamscheck;
    c->_inline = _inline;
    return c;
}

// ---- generators ----------------------------------------------------------------------------

SQGenerator::SQGenerator(SQSharedState* ss, SQClosure* closure) {
    _closure = closure;
    _sharedstate = ss;
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}
SQGenerator* SQGenerator::Create(SQSharedState* ss, SQClosure* closure) {
    return new SQGenerator(ss, closure);
}
SQGenerator::~SQGenerator() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
}
void SQGenerator::Release() {
    if (sq_defer_release(this))
        return;
    // The state is set to eDead before the generator is deleted.
    _state = eDead;
    delete this;
    sq_end_release();
}
void SQGenerator::Mark(SQGrayList* wl) {
    sq_gc_mark(_closure, wl);
    for (auto& v : _stack)
        sq_gc_mark(v, wl);
    for (auto& v : _vargsstack)
        sq_gc_mark(v, wl);
    // The saved frame's closure is marked, but _ci._generator is not.
    sq_gc_mark(_ci._closure, wl);
}
void SQGenerator::Finalize() {
    _stack.clear();
    _vargsstack.clear();
    _ci._closure.Null();
    _ci._generator.Null();
    _closure.Null();
}

// ---- userdata ------------------------------------------------------------------------------

SQUserData* SQUserData::Create(SQSharedState* ss, SQInteger size) {
    // _val lives in the same malloc block, right after the header. A size of zero or less adds no
    // extra bytes and skips the zeroing.
    void* mem = std::malloc(sizeof(SQUserData) + (size > 0 ? size : 0));
    SQUserData* ud = new (mem) SQUserData();
    ud->_size = size;
    ud->_sharedstate = ss;
    if (size > 0)
        std::memset(ud->_val, 0, size);
    ADD_TO_CHAIN(&ss->_gc_chain, ud);
    return ud;
}
SQUserData::~SQUserData() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
    SetDelegate(nullptr);
}
void SQUserData::Release() {
    if (sq_defer_release(this))
        return;
    // The hook runs exactly once: here, when the userdata is freed.
    SQRELEASEHOOK hook = _hook;
    _hook = nullptr;
    if (hook)
        hook(_val, _size);
    // The object was built with placement new in malloc memory, so it is destroyed explicitly and
    // freed with free rather than delete.
    this->~SQUserData();
    std::free(this);
    sq_end_release();
}
void SQUserData::Mark(SQGrayList* wl) {
    if (_delegate)
        sq_gc_mark(SQObjectPtr(_delegate), wl);
}

// ---- classes -------------------------------------------------------------------------------

SQClass::SQClass(SQSharedState* ss, SQClass* base) {
    _base = base;
    _typetag = nullptr;
    _hook = nullptr;
    _udsize = 0;
    // Sizes _metamethods to MT_LAST first. With a base, the class copies the base's vectors and
    // clones its member table so the inherited index words stay valid. It also takes a reference
    // on the base, which the destructor or Finalize drops.
    _metamethods.resize(MT_LAST);
    _sharedstate = ss;
    if (_base) {
        _defaultvalues = _base->_defaultvalues;
        _methods = _base->_methods;
        _metamethods = _base->_metamethods;
        _udsize = _base->_udsize;
        _members = _base->_members->Clone();
        _base->_uiRef++;
    } else {
        _members = SQTable::Create(ss, 0);
    }
    // The reference on _members is dropped in the destructor.
    _members->_uiRef++;
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}

SQClass* SQClass::Create(SQSharedState* ss, SQClass* base) {
    return new SQClass(ss, base);
}

SQClass::~SQClass() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
    if (_members && --_members->_uiRef == 0)
        _members->Release();
    _members = nullptr;
    if (_base && --_base->_uiRef == 0)
        _base->Release();
    _base = nullptr;
}

void SQClass::Release() {
    if (sq_defer_release(this))
        return;
    // The hook receives the type tag and a size of 0. It is cleared before the call, so it runs at
    // most once.
    SQRELEASEHOOK hook = _hook;
    _hook = nullptr;
    if (hook)
        hook(_typetag, 0);
    delete this;
    sq_end_release();
}

void SQClass::Mark(SQGrayList* wl) {
    if (_members)
        sq_gc_mark(SQObjectPtr(_members), wl);
    if (_base)
        sq_gc_mark(SQObjectPtr(_base), wl);
    sq_gc_mark(_attributes, wl);
    for (auto& m : _defaultvalues) {
        sq_gc_mark(m.val, wl);
        sq_gc_mark(m.attrs, wl);
    }
    for (auto& m : _methods) {
        sq_gc_mark(m.val, wl);
        sq_gc_mark(m.attrs, wl);
    }
    for (auto& m : _metamethods)
        sq_gc_mark(m, wl);
}

// Empties every held value, and drops the base reference here. _base is nulled first, so the
// destructor does not drop that reference a second time.
void SQClass::Finalize() {
    _attributes.Null();
    _defaultvalues.clear();
    _methods.clear();
    for (auto& m : _metamethods)
        m.Null();
    if (_members)
        _members->Finalize();
    if (_base) {
        SQClass* b = _base;
        _base = nullptr;
        if (--b->_uiRef == 0)
            b->Release();
    }
}

bool SQClass::NewSlot(SQSharedState* ss, const SQObjectPtr& key, const SQObjectPtr& val,
                      bool bstatic) {
    SQObjectPtr temp;
    if (_locked)
        return false; // the caller raises the error
    // Redefining an existing field changes only its default value. Instances created earlier keep
    // their own copies.
    if (_members->Get(key, temp) && _isfield(temp)) {
        _defaultvalues[_member_idx(temp)].val = val;
        return true;
    }
    // Closures and static values become methods, except that a closure whose key names a
    // metamethod goes into _metamethods and gets no member entry. For example, a closure under
    // "_add" becomes a metamethod, while a static integer under "_add" becomes a method entry.
    if (sqtype(val) == OT_CLOSURE || sqtype(val) == OT_NATIVECLOSURE || bstatic) {
        SQInteger mmidx;
        if ((sqtype(val) == OT_CLOSURE || sqtype(val) == OT_NATIVECLOSURE) &&
            (mmidx = ss->GetMetaMethodIdxByName(key)) != -1) {
            _metamethods[mmidx] = val;
        } else {
            // temp is null only when the key was absent. An existing method entry is overwritten
            // in place.
            if (sqtype(temp) == OT_NULL) {
                SQClassMember m;
                m.val = val;
                _members->NewSlot(key, SQObjectPtr(_make_method_idx((SQInteger)_methods.size())));
                _methods.push_back(m);
            } else {
                _methods[_member_idx(temp)].val = val;
            }
        }
        return true;
    }
    // Any other value becomes a new field. Only instances created afterwards receive it.
    SQClassMember m;
    m.val = val;
    _members->NewSlot(key, SQObjectPtr(_make_field_idx((SQInteger)_defaultvalues.size())));
    _defaultvalues.push_back(m);
    return true;
}

bool SQClass::Get(const SQObjectPtr& key, SQObjectPtr& val) {
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        if (_isfield(idx)) {
            val = _realval(_defaultvalues[_member_idx(idx)].val);
        } else {
            val = _methods[_member_idx(idx)].val;
        }
        return true;
    }
    return false;
}

bool SQClass::GetConstructor(SQObjectPtr& ctor) {
    SQObjectPtr idx;
    // A constructor is found only when the member under the constructor name is a method, not a
    // field.
    if (_members->Get(_sharedstate->_constructoridx, idx) && !_isfield(idx)) {
        ctor = _methods[_member_idx(idx)].val;
        return true;
    }
    return false;
}

bool SQClass::SetAttributes(const SQObjectPtr& key, const SQObjectPtr& val) {
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        if (_isfield(idx))
            _defaultvalues[_member_idx(idx)].attrs = val;
        else
            _methods[_member_idx(idx)].attrs = val;
        return true;
    }
    return false;
}

bool SQClass::GetAttributes(const SQObjectPtr& key, SQObjectPtr& outval) {
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
        outval = _isfield(idx) ? _defaultvalues[_member_idx(idx)].attrs
                               : _methods[_member_idx(idx)].attrs;
        return true;
    }
    return false;
}

// Locking walks the whole base chain, so base classes also refuse new slots.
void SQClass::Lock() {
    _locked = true;
    if (_base)
        _base->Lock();
}

SQInstance* SQClass::CreateInstance() {
    if (!_locked)
        Lock();
    return SQInstance::Create(_sharedstate, this);
}

// Iterates the member table and turns each index word into the method value or the field's default
// value.
SQInteger SQClass::Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval) {
    SQObjectPtr oval;
    SQInteger idx = _members->Next(false, refpos, outkey, oval);
    if (idx != -1) {
        if (_ismethod(oval))
            outval = _methods[_member_idx(oval)].val;
        else
            outval = _realval(_defaultvalues[_member_idx(oval)].val);
    }
    return idx;
}

// ---- instances -----------------------------------------------------------------------------

SQInstance::SQInstance(SQSharedState* ss, SQClass* c) {
    _class = c;
    _class->_uiRef++;
    _sharedstate = ss;
    // Each instance starts with copies of the class defaults. When _udsize is positive, zeroed
    // user memory is allocated and _userpointer points at it; the destructor frees it.
    SQInteger n = (SQInteger)c->_defaultvalues.size();
    _values.resize(n);
    for (SQInteger i = 0; i < n; i++)
        _values[i] = c->_defaultvalues[i].val;
    if (c->_udsize > 0) {
        _memsize = c->_udsize;
        _udmem = std::calloc(1, _memsize);
        _userpointer = _udmem;
    }
    ADD_TO_CHAIN(&ss->_gc_chain, this);
}

SQInstance* SQInstance::Create(SQSharedState* ss, SQClass* theclass) {
    return new SQInstance(ss, theclass);
}

// Create gives the clone fresh zeroed user memory, and then only _values is copied over. The user
// memory contents, _hook and _userpointer are not copied.
SQInstance* SQInstance::Clone(SQSharedState* ss) {
    SQInstance* ni = Create(ss, _class);
    ni->_values = _values;
    return ni;
}

SQInstance::~SQInstance() {
    REMOVE_FROM_CHAIN(&_sharedstate->_gc_chain, this);
    if (_class && --_class->_uiRef == 0)
        _class->Release();
    _class = nullptr;
    std::free(_udmem);
}

void SQInstance::Release() {
    if (sq_defer_release(this))
        return;
    SQRELEASEHOOK hook = _hook;
    _hook = nullptr;
    // The reference count is raised during the hook call and lowered afterwards.
    _uiRef++; // the hook must not see the instance die under it
    if (hook)
        hook(_userpointer, 0);
    _uiRef--;
    // The instance is deleted only if the count has returned to zero, so a reference taken during
    // the hook keeps it alive.
    if (_uiRef == 0)
        delete this;
    sq_end_release();
}

void SQInstance::Mark(SQGrayList* wl) {
    if (_class)
        sq_gc_mark(SQObjectPtr(_class), wl);
    for (auto& v : _values)
        sq_gc_mark(v, wl);
}

void SQInstance::Finalize() {
    _values.clear();
    // The class stays referenced: the instance's release hook may still need its tag.
}

bool SQInstance::GetMetaMethod(SQVM*, SQMetaMethod mm, SQObjectPtr& res) {
    return _class->GetMetaMethod(mm, res);
}

// The class itself counts, then each base up the chain. For example, an instance of C where C
// derives from B is an instance of both C and B.
bool SQInstance::InstanceOf(SQClass* trg) const {
    SQClass* parent = _class;
    while (parent) {
        if (parent == trg)
            return true;
        parent = parent->_base;
    }
    return false;
}
