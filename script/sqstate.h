// sqstate.h: what the VMs of one sq_open share: interned strings, the collector chain,
// the registry and constant tables, host references and the default delegates.
#pragma once

#include <unordered_map>
#include <vector>

#include "script/sqobject.h"
#include "script/sqstring.h"

struct SQTable;

// Host references taken with sq_addref: object -> count (keyed by the object's address).
struct RefTable {
    struct RefNode {
        SQObjectPtr obj;
        SQUnsignedInteger refs = 0;
    };
    void AddRef(const SQObject& obj);
    SQBool Release(const SQObject& obj);
    void Mark(SQGrayList* wl);
    void Finalize() {
        auto dying = std::move(_refs); // hooks run by the releases may touch the table
        _refs.clear();
    }
    std::unordered_map<SQRawObjectVal, RefNode> _refs;
};

struct SQSharedState {
    SQSharedState();
    ~SQSharedState();
    void Init();
    // Runs the cycle collector; returns the number of unreachable objects freed.
    SQInteger CollectGarbage(SQVM* vm);
    SQChar* GetScratchPad(SQInteger size);
    SQInteger GetMetaMethodIdxByName(const SQObjectPtr& name);
    static bool IsMetaMethodName(const SQChar* name);

    SQStringTable* _stringtable;
    SQCollectable* _gc_chain = nullptr;
    std::vector<SQObjectPtr> _metamethods; // name strings in SQMetaMethod order
    SQObjectPtr _metamethodsmap;           // table name -> index
    SQObjectPtr _registry;
    SQObjectPtr _consts;
    SQObjectPtr _constructoridx; // the string "constructor"
    RefTable _refs_table;
    SQObjectPtr _root_vm; // the VM made by sq_open

    SQObjectPtr _table_default_delegate;
    SQObjectPtr _array_default_delegate;
    SQObjectPtr _string_default_delegate;
    SQObjectPtr _number_default_delegate;
    SQObjectPtr _generator_default_delegate;
    SQObjectPtr _closure_default_delegate;
    SQObjectPtr _thread_default_delegate;
    SQObjectPtr _class_default_delegate;
    SQObjectPtr _instance_default_delegate;
    SQObjectPtr _weakref_default_delegate;

    SQCOMPILERERROR _compilererrorhandler = nullptr;
    SQPRINTFUNCTION _printfunc = nullptr;
    bool _debuginfo = false;
    bool _notifyallexceptions = false;
    bool _closing = false;
    // One freed node array per large power-of-two size, kept for the next table that grows to
    // it: fresh memory costs a page fault per page, which dominated tables that grow and die.
    void* _sparenodes[32] = {};

private:
    SQChar* _scratchpad = nullptr;
    SQInteger _scratchpadsize = 0;
};

#define _ss(vm) ((vm)->_sharedstate)
#define _sp(s)  (_sharedstate->GetScratchPad(s))
#define _spval  (_sharedstate->GetScratchPad(-1))

// Creates a string in the shared state of vm (convenience for natives and the compiler).
#define SQSTR(ss, text) SQString::Create(ss, text, -1)

// Registers the base library into the root table and builds the default delegates.
void sq_base_register(HSQUIRRELVM v);
