// sqobject.h: the value type (SQObjectPtr), reference counting, weak references and the
// collectable base every container derives from.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "script/include/squirrel.h"

struct SQSharedState;
struct SQVM;

enum SQMetaMethod {
    MT_ADD = 0,
    MT_SUB,
    MT_MUL,
    MT_DIV,
    MT_UNM,
    MT_MODULO,
    MT_SET,
    MT_GET,
    MT_TYPEOF,
    MT_NEXTI,
    MT_CMP,
    MT_CALL,
    MT_CLONED,
    MT_NEWSLOT,
    MT_DELSLOT,
    MT_TOSTRING,
    MT_NEWMEMBER,
    MT_INHERITED,
    MT_LAST
};
#define SQ_METAMETHOD_NAMES                                                                 \
    "_add", "_sub", "_mul", "_div", "_unm", "_modulo", "_set", "_get", "_typeof", "_nexti", \
        "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember",      \
        "_inherited"

// Accessors of a value's payload.
#define sqtype(obj)         ((obj)._type)
#define is_delegable(t)     (sqtype(t) & SQOBJECT_DELEGABLE)
#define raw_type(obj)       _RAW_TYPE((obj)._type)
#define _integer(obj)       ((obj)._unVal.nInteger)
#define _float(obj)         ((obj)._unVal.fFloat)
#define _string(obj)        ((obj)._unVal.pString)
#define _table(obj)         ((obj)._unVal.pTable)
#define _array(obj)         ((obj)._unVal.pArray)
#define _closure(obj)       ((obj)._unVal.pClosure)
#define _generator(obj)     ((obj)._unVal.pGenerator)
#define _nativeclosure(obj) ((obj)._unVal.pNativeClosure)
#define _userdata(obj)      ((obj)._unVal.pUserData)
#define _userpointer(obj)   ((obj)._unVal.pUserPointer)
#define _thread(obj)        ((obj)._unVal.pThread)
#define _funcproto(obj)     ((obj)._unVal.pFunctionProto)
#define _class(obj)         ((obj)._unVal.pClass)
#define _instance(obj)      ((obj)._unVal.pInstance)
#define _delegable(obj)     ((SQDelegable*)(obj)._unVal.pDelegable)
#define _weakref(obj)       ((obj)._unVal.pWeakRef)
#define _refcounted(obj)    ((obj)._unVal.pRefCounted)
#define _rawval(obj)        ((obj)._unVal.raw)
#define _stringval(obj)     (obj)._unVal.pString->_val
#define _userdataval(obj)   (obj)._unVal.pUserData->_val
#define tofloat(num)        ((sqtype(num) == OT_INTEGER) ? (SQFloat)_integer(num) : _float(num))
#define tointeger(num)      ((sqtype(num) == OT_FLOAT) ? sq_float_to_int(_float(num)) : _integer(num))

// Float to integer the way x86 truncation does it: out-of-range and NaN give INT_MIN,
// without the undefined behaviour of a plain cast.
inline SQInteger sq_float_to_int(SQFloat f) {
    if (!(f > -2147483649.0f && f < 2147483648.0f))
        return (SQInteger)0x80000000u;
    return (SQInteger)f;
}

struct SQWeakRef;
struct SQCollectable;
#include <vector>
// Objects reached but not yet scanned during a collection.
using SQGrayList = std::vector<SQCollectable*>;

// Every heap value. The count starts at 0; the first SQObjectPtr takes it to 1.
struct SQRefCounted {
    SQUnsignedInteger _uiRef = 0;
    SQWeakRef* _weakref = nullptr;
    virtual ~SQRefCounted();
    SQWeakRef* GetWeakRef(SQObjectType type);
    // Called when the count reaches 0: frees the object.
    virtual void Release() = 0;
};

#define __AddRef(type, unval)          \
    if (ISREFCOUNTED(type)) {          \
        (unval.pRefCounted)->_uiRef++; \
    }
#define __Release(type, unval)                                          \
    if (ISREFCOUNTED(type) && ((--(unval.pRefCounted)->_uiRef) == 0)) { \
        (unval.pRefCounted)->Release();                                 \
    }

// Freeing a container releases what it holds, which may free further containers. So that a long
// chain of nested containers does not recurse on the C++ stack, a container's Release() begins
// with sq_defer_release(this) and returns at once when it answers true (another release is
// under way and frees it later); otherwise it frees itself and ends with sq_end_release(),
// which frees what was queued meanwhile, one after another. All is freed before the outermost
// release returns.
bool sq_defer_release(SQRefCounted* dead);
void sq_end_release();

struct SQObjectPtr : public SQObject {
    SQObjectPtr() {
        _type = OT_NULL;
        _unVal.raw = 0;
    }
    SQObjectPtr(const SQObjectPtr& o) {
        _type = o._type;
        _unVal = o._unVal;
        __AddRef(_type, _unVal);
    }
    SQObjectPtr(const SQObject& o) {
        _type = o._type;
        _unVal = o._unVal;
        __AddRef(_type, _unVal);
    }
#define SQ_PTR_CTOR(T, ot, member)    \
    SQObjectPtr(T* x) {               \
        _unVal.raw = 0;               \
        _type = ot;                   \
        _unVal.member = x;            \
        _unVal.pRefCounted->_uiRef++; \
    }
    SQ_PTR_CTOR(SQTable, OT_TABLE, pTable)
    SQ_PTR_CTOR(SQClass, OT_CLASS, pClass)
    SQ_PTR_CTOR(SQInstance, OT_INSTANCE, pInstance)
    SQ_PTR_CTOR(SQArray, OT_ARRAY, pArray)
    SQ_PTR_CTOR(SQClosure, OT_CLOSURE, pClosure)
    SQ_PTR_CTOR(SQNativeClosure, OT_NATIVECLOSURE, pNativeClosure)
    SQ_PTR_CTOR(SQGenerator, OT_GENERATOR, pGenerator)
    SQ_PTR_CTOR(SQString, OT_STRING, pString)
    SQ_PTR_CTOR(SQUserData, OT_USERDATA, pUserData)
    SQ_PTR_CTOR(SQVM, OT_THREAD, pThread)
    SQ_PTR_CTOR(SQWeakRef, OT_WEAKREF, pWeakRef)
    SQ_PTR_CTOR(SQFunctionProto, OT_FUNCPROTO, pFunctionProto)
#undef SQ_PTR_CTOR
    SQObjectPtr(SQInteger n) {
        _unVal.raw = 0;
        _type = OT_INTEGER;
        _unVal.nInteger = n;
    }
    SQObjectPtr(SQFloat f) {
        _unVal.raw = 0;
        _type = OT_FLOAT;
        _unVal.fFloat = f;
    }
    SQObjectPtr(bool b) {
        _unVal.raw = 0;
        _type = OT_BOOL;
        _unVal.nInteger = b ? 1 : 0;
    }
    SQObjectPtr(SQUserPointer p) {
        _unVal.raw = 0;
        _type = OT_USERPOINTER;
        _unVal.pUserPointer = p;
    }
    ~SQObjectPtr() {
        __Release(_type, _unVal);
    }

    [[gnu::always_inline]] void Null() {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _type = OT_NULL;
        _unVal.raw = 0;
        __Release(t, v);
    }
    // Takes o's value without touching reference counts; o becomes null.
    [[gnu::always_inline]] void MoveFrom(SQObjectPtr& o) {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _type = o._type;
        _unVal = o._unVal;
        o._type = OT_NULL;
        o._unVal.raw = 0;
        __Release(t, v);
    }
    SQObjectPtr& operator=(const SQObjectPtr& o) {
        return Assign(o);
    }
    SQObjectPtr& operator=(const SQObject& o) {
        return Assign(o);
    }
    [[gnu::always_inline]] SQObjectPtr& operator=(SQInteger n) {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _unVal.raw = 0;
        _type = OT_INTEGER;
        _unVal.nInteger = n;
        __Release(t, v);
        return *this;
    }
    // Only a real bool: a pointer must not convert to it.
    template <typename B, std::enable_if_t<std::is_same_v<B, bool>, int> = 0>
    [[gnu::always_inline]] SQObjectPtr& operator=(B b) {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _unVal.raw = 0;
        _type = OT_BOOL;
        _unVal.nInteger = b ? 1 : 0;
        __Release(t, v);
        return *this;
    }
    [[gnu::always_inline]] SQObjectPtr& operator=(SQFloat f) {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _unVal.raw = 0;
        _type = OT_FLOAT;
        _unVal.fFloat = f;
        __Release(t, v);
        return *this;
    }

private:
    [[gnu::always_inline]] SQObjectPtr& Assign(const SQObject& o) {
        SQObjectType t = _type;
        SQObjectValue v = _unVal;
        _unVal = o._unVal;
        _type = o._type;
        __AddRef(_type, _unVal);
        __Release(t, v);
        return *this;
    }
    SQObjectPtr(const SQChar*) = delete;
};

inline bool sq_isfalse(const SQObject& o) {
    if (!(o._type & SQOBJECT_CANBEFALSE))
        return false;
    if (o._type == OT_FLOAT)
        return o._unVal.fFloat == 0.0f;
    return o._unVal.nInteger == 0; // null, false, 0
}
#define IsFalse(o) sq_isfalse(o)

// A weak reference: the target clears _obj when it dies.
struct SQWeakRef : SQRefCounted {
    SQObject _obj;
    void Release() override;
};

#define _realval(o) (sqtype((o)) != OT_WEAKREF ? (SQObject)o : _weakref(o)->_obj)

// Objects that may take part in cycles: they sit in the shared state's chain so that the
// collector can find and break unreachable cycles (collectgarbage and sq_close).
struct SQCollectable : SQRefCounted {
    SQCollectable* _next = nullptr;
    SQCollectable* _prev = nullptr;
    SQSharedState* _sharedstate = nullptr;
    bool _marked = false;
    // Marks what this object references (called once per collection when first reached).
    virtual void Mark(SQGrayList* wl) = 0;
    // Drops every reference this object holds; the object stays valid until its count ends.
    virtual void Finalize() = 0;
    static void AddToChain(SQCollectable** chain, SQCollectable* c);
    static void RemoveFromChain(SQCollectable** chain, SQCollectable* c);
};

// Marks an object as reachable; containers are queued for their own marking.
void sq_gc_mark(const SQObject& o, SQGrayList* wl);

#define ADD_TO_CHAIN(chain, obj)      SQCollectable::AddToChain(chain, obj)
#define REMOVE_FROM_CHAIN(chain, obj) SQCollectable::RemoveFromChain(chain, obj)

struct SQTable;
// Tables, userdata and instances can carry a delegate (a table).
struct SQDelegable : SQCollectable {
    SQTable* _delegate = nullptr;
    bool SetDelegate(SQTable* m);
    virtual bool GetMetaMethod(SQVM* v, SQMetaMethod mm, SQObjectPtr& res);
};

const SQChar* GetTypeName(const SQObjectPtr& obj1);
const SQChar* IdType2Name(SQObjectType type);

// The unsigned hash the tables use: fixes iteration order, see sqtable.cpp.
SQHash sq_hash_string(const SQChar* s, SQInteger len);

inline void* sq_vm_malloc(size_t size) {
    return sq_malloc((SQUnsignedInteger)size);
}
inline void sq_vm_free(void* p, size_t size) {
    sq_free(p, (SQUnsignedInteger)size);
}
