// sqfuncproto.h: the function prototype, the compiled form of one function. sq_compile fills
// it from the compiler's tree; closures share it; the closure stream stores it field for field.
#pragma once

#include <vector>

#include "script/sqobject.h"
#include "script/sqopcodes.h"

// Where a captured (outer) value comes from when the closure is made.
enum SQOuterType {
    otLOCAL = 0,  // _src: integer, a stack slot of the enclosing function
    otSYMBOL = 1, // _src: string, looked up in the enclosing call's `this` (then root)
    otOUTER = 2   // _src: integer, an outer value of the enclosing closure
};

struct SQOuterVar {
    SQOuterType _type = otLOCAL;
    SQObjectPtr _name;
    SQObjectPtr _src;
    SQOuterVar() = default;
    SQOuterVar(const SQObjectPtr& name, const SQObjectPtr& src, SQOuterType t)
        : _type(t), _name(name), _src(src) {}
};

struct SQLocalVarInfo {
    SQObjectPtr _name;
    SQUnsignedInteger _pos = 0;
    SQUnsignedInteger _start_op = 0;
    SQUnsignedInteger _end_op = 0;
};

struct SQLineInfo {
    SQInteger _line;
    SQInteger _op;
};

struct SQFunctionProto : SQRefCounted {
    static SQFunctionProto* Create() { return new SQFunctionProto(); }
    void Release() override {
        if (sq_defer_release(this))
            return;
        delete this;
        sq_end_release();
    }

    // Source line of instruction `curr` (from the line records).
    SQInteger GetLine(const SQInstruction* curr) const;
    // Name of local `nseq` (counted among the locals live at instruction nop), or null.
    const SQChar* GetLocal(SQVM* v, SQUnsignedInteger stackbase, SQUnsignedInteger nseq,
                           SQUnsignedInteger nop);
    // The closure stream (script/stream): this prototype and its nested ones, written or read.
    bool Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write);
    static bool Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret);

    SQObjectPtr _sourcename;            // string
    SQObjectPtr _name;                  // string, "main" for the main function, null when anonymous
    std::vector<SQObjectPtr> _literals; // strings, integers, floats, null, userdata (embed)
    std::vector<SQObjectPtr> _parameters; // parameter names, the first is "this"
    std::vector<SQOuterVar> _outervalues; // captured values, in closure order
    std::vector<SQLocalVarInfo> _localvarinfos;
    std::vector<SQLineInfo> _lineinfos;
    std::vector<SQInteger>
        _defaultparams; // enclosing stack slots giving the last D parameters' defaults
    std::vector<SQInstruction> _instructions;
    std::vector<SQObjectPtr> _functions; // nested prototypes (OT_FUNCPROTO)
    SQInteger _stacksize = 0;            // stack slots a call needs
    bool _bgenerator = false;            // flag bit 1 in the closure stream
    bool _varparams = false;             // flag bit 0

private:
    SQFunctionProto() = default;
};
