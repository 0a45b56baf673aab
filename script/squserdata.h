// squserdata.h: userdata, a block of host bytes with a type tag, a delegate and a release hook.
#pragma once

#include "script/sqobject.h"

struct SQUserData : SQDelegable {
    static SQUserData* Create(SQSharedState* ss, SQInteger size);
    ~SQUserData() override;
    void Release() override;
    void Mark(SQGrayList* wl) override;
    void Finalize() override { SetDelegate(nullptr); }

    SQInteger _size = 0;
    SQRELEASEHOOK _hook = nullptr; // runs once, when the userdata is freed
    SQUserPointer _typetag = nullptr;
    alignas(16) SQChar _val[1]; // _size payload bytes

private:
    SQUserData() = default;
};
