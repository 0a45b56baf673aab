// sqclass.h: classes and instances. A class maps member names to index words: methods
// (and static members) 0x01000000|i into _methods, fields 0x02000000|i into _defaultvalues,
// which every new instance copies.
#pragma once

#include <vector>

#include "script/sqobject.h"
#include "script/sqtable.h"

// An index word keeps the member kind in its top byte and the vector index in its low 24 bits. For
// example, field 3 is stored as 0x02000003: _member_idx gives 3, _isfield is nonzero and _ismethod
// is zero.
#define MEMBER_TYPE_METHOD  0x01000000
#define MEMBER_TYPE_FIELD   0x02000000
#define _ismethod(o)        (_integer(o) & MEMBER_TYPE_METHOD)
#define _isfield(o)         (_integer(o) & MEMBER_TYPE_FIELD)
#define _make_method_idx(i) ((SQInteger)(MEMBER_TYPE_METHOD | (i)))
#define _make_field_idx(i)  ((SQInteger)(MEMBER_TYPE_FIELD | (i)))
#define _member_type(o)     (_integer(o) & 0xFF000000)
#define _member_idx(o)      (_integer(o) & 0x00FFFFFF)

struct SQInstance;

// One class member: its value, plus the attributes that SetAttributes stores and GetAttributes
// returns.
struct SQClassMember {
    SQObjectPtr val;
    SQObjectPtr attrs;
};

struct SQClass : SQCollectable {
    static SQClass* Create(SQSharedState* ss, SQClass* base);
    ~SQClass() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;

    bool NewSlot(SQSharedState* ss, const SQObjectPtr& key, const SQObjectPtr& val, bool bstatic);
    bool Get(const SQObjectPtr& key, SQObjectPtr& val);
    bool GetConstructor(SQObjectPtr& ctor);
    bool SetAttributes(const SQObjectPtr& key, const SQObjectPtr& val);
    bool GetAttributes(const SQObjectPtr& key, SQObjectPtr& outval);
    void Lock();
    SQInstance* CreateInstance();
    SQInteger Next(const SQObjectPtr& refpos, SQObjectPtr& outkey, SQObjectPtr& outval);
    // The lookup succeeds only when the slot for mm holds a non-null value. The constructor sizes
    // _metamethods to MT_LAST, so any valid mm indexes it.
    bool GetMetaMethod(SQMetaMethod mm, SQObjectPtr& res) {
        if (sqtype(_metamethods[mm]) != OT_NULL) {
            res = _metamethods[mm];
            return true;
        }
        return false;
    }

    // Maps member names to index words. A derived class clones its base's table and copies the
    // base's vectors, so the inherited index words still point at the same positions.
    SQTable* _members;
    SQClass* _base;
    std::vector<SQClassMember> _defaultvalues;
    std::vector<SQClassMember> _methods;
    std::vector<SQObjectPtr> _metamethods;
    SQObjectPtr _attributes;
    SQUserPointer _typetag = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    // Lock sets this flag, and CreateInstance calls Lock. Once it is set, NewSlot refuses every
    // key.
    bool _locked = false;
    // Number of zeroed bytes that each new instance allocates for its user memory.
    SQInteger _udsize = 0;

private:
    SQClass(SQSharedState* ss, SQClass* base);
};

struct SQInstance : SQDelegable {
    static SQInstance* Create(SQSharedState* ss, SQClass* theclass);
    ~SQInstance() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;
    SQInstance* Clone(SQSharedState* ss);
    bool GetMetaMethod(SQVM* v, SQMetaMethod mm, SQObjectPtr& res) override;
    bool InstanceOf(SQClass* trg) const;

    // A field is read from this instance's own _values, and _realval is applied to it. A method is
    // read from the class's shared _methods vector, so every instance sees the same method value.
    bool Get(const SQObjectPtr& key, SQObjectPtr& val) {
        SQObjectPtr idx;
        if (_class->_members->Get(key, idx)) {
            if (_isfield(idx)) {
                val = _realval(_values[_member_idx(idx)]);
            } else {
                val = _class->_methods[_member_idx(idx)].val;
            }
            return true;
        }
        return false;
    }
    // Only existing fields can be written. An unknown key or a method name returns false, and the
    // key is not added.
    bool Set(const SQObjectPtr& key, const SQObjectPtr& val) {
        SQObjectPtr idx;
        if (_class->_members->Get(key, idx) && _isfield(idx)) {
            _values[_member_idx(idx)] = val;
            return true;
        }
        return false;
    }

    SQClass* _class;
    SQUserPointer _userpointer = nullptr;
    SQRELEASEHOOK _hook = nullptr;
    SQInteger _memsize = 0; // bytes reserved by sq_setclassudsize, kept in _udmem
    void* _udmem = nullptr;
    // Indexed by field index, in the same order as the class's _defaultvalues at the time the
    // instance was created.
    std::vector<SQObjectPtr> _values;

private:
    SQInstance(SQSharedState* ss, SQClass* c);
};
