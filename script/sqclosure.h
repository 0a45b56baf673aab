// sqclosure.h: script closures, native closures and generators.
#pragma once

#include <vector>

#include "script/sqfuncproto.h"
#include "script/sqobject.h"

struct SQClosure : SQCollectable {
    static SQClosure* Create(SQSharedState* ss, SQFunctionProto* func);
    ~SQClosure() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;
    SQClosure* Clone();
    SQFunctionProto* proto() const { return _funcproto(_function); }
    // The closure stream (script/stream): only the prototype is stored, never the outer values.
    bool Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write);
    static bool Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret);

    SQObjectPtr _env;      // weak reference to a bound `this` (bindenv), or null
    SQObjectPtr _function; // OT_FUNCPROTO
    std::vector<SQObjectPtr> _outervalues;
    std::vector<SQObjectPtr> _defaultparams;

private:
    explicit SQClosure(SQSharedState* ss, SQFunctionProto* func);
};

// Builtins the execute loop may run in place of their native, where the arguments let it
// give the very outcome the native would; any other case makes the ordinary native call.
enum class SQInlineNative : unsigned char {
    None,
    ArrayLen,
    ArrayAppend,
    ArrayPop,
    StringLen
};

struct SQNativeClosure : SQCollectable {
    static SQNativeClosure* Create(SQSharedState* ss, SQFUNCTION func);
    ~SQNativeClosure() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override { _outervalues.clear(); }
    SQNativeClosure* Clone();

    SQObjectPtr _env;
    SQFUNCTION _function;
    SQObjectPtr _name;
    std::vector<SQObjectPtr> _outervalues;
    std::vector<SQInteger> _typecheck; // one mask per parameter position; -1 = any
    SQInteger _nparamscheck = 0;
    SQInlineNative _inline = SQInlineNative::None;

private:
    SQNativeClosure(SQSharedState* ss, SQFUNCTION func);
};

// A call frame as the VM keeps it; generators save their own.
struct SQCallInfo {
    SQInstruction* _ip = nullptr;
    SQObjectPtr* _literals = nullptr;
    SQObjectPtr _closure;   // the running closure (script or native)
    SQObjectPtr _generator; // set when the frame runs a generator
    SQInteger _etraps = 0;  // try handlers opened by this frame
    SQInteger _prevstkbase = 0;
    SQInteger _prevtop = 0;
    SQInteger _target = -1; // caller slot receiving the result, -1 none
    SQInteger _ncalls = 0;  // tail calls folded into this frame
    SQBool _root = SQFalse; // frame entered from native code: RETURN leaves Execute
    // A constructor called by calling its class: the call's value is the new instance, which
    // sits in the frame's this slot, not the constructor's own result.
    bool _constructor = false;
    unsigned short _vargs_size = 0;
    unsigned short _vargs_base = 0;
};

// A try handler.
struct SQExceptionTrap {
    SQExceptionTrap() = default;
    SQExceptionTrap(SQInteger ss, SQInteger stackbase, SQInstruction* ip, SQInteger ex_target)
        : _stacksize(ss), _stackbase(stackbase), _ip(ip), _extarget(ex_target) {}
    SQInteger _stacksize = 0;
    SQInteger _stackbase = 0;
    SQInstruction* _ip = nullptr;
    SQInteger _extarget = 0;
};

struct SQGenerator : SQCollectable {
    enum SQGeneratorState {
        eRunning,
        eSuspended,
        eDead
    };
    static SQGenerator* Create(SQSharedState* ss, SQClosure* closure);
    ~SQGenerator() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override;
    // Saves the frame's stack (slots target..) when the generator yields.
    bool Yield(SQVM* v);
    // Restores it at the top of v's stack and re-enters the frame.
    bool Resume(SQVM* v, SQInteger target);
    void Kill() {
        _state = eDead;
        _stack.clear();
        _closure.Null();
    }

    SQObjectPtr _closure;
    std::vector<SQObjectPtr> _stack;
    std::vector<SQObjectPtr> _vargsstack;
    SQCallInfo _ci;
    std::vector<SQExceptionTrap> _etraps;
    SQGeneratorState _state = eRunning;

private:
    SQGenerator(SQSharedState* ss, SQClosure* closure);
};
