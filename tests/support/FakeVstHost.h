// A VST 2 host of our own: it answers audioMaster calls from a small script of
// values and records every call it receives.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/vst2/aeffectx.h"

namespace tinelo {

// One recorded audioMaster call; only the scalar arguments are kept, not ptr.
struct VstHostCall {
    AEffect* effect;
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

// Only one host answers at a time: constructing one makes it current, and destroying any one
// clears the current host, even if another was made later.
class FakeVstHost {
public:
    FakeVstHost() { current() = this; }
    ~FakeVstHost() { current() = nullptr; }

    // Every call is recorded before it is answered, so count and last also see opcodes answered
    // with 0; with no host alive nothing is recorded and 0 is returned.
    static VstIntPtr audioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                 void* ptr, float opt) {
        FakeVstHost* host = current();
        if (!host)
            return 0;
        host->calls.push_back({effect, opcode, index, value, opt});
        switch (opcode) {
        case audioMasterVersion: return host->version;
        case audioMasterGetTime:
            // The plug-in gets the address of time itself, so a test's later changes to time are
            // what it reads next.
            host->lastTimeFilter = value;
            return host->timeValid ? reinterpret_cast<VstIntPtr>(&host->time) : 0;
        case audioMasterGetCurrentProcessLevel: return host->processLevel;
        case audioMasterGetVendorString:
            // Copies the string and its terminator into the buffer the plug-in passes.
            std::strcpy(static_cast<char*>(ptr), host->vendor.c_str());
            return 1;
        case audioMasterGetProductString:
            std::strcpy(static_cast<char*>(ptr), host->product.c_str());
            return 1;
        default: return 0;
        }
    }

    int count(VstInt32 opcode) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.opcode == opcode;
        return n;
    }

    // Searches newest first; the pointer is into calls, so a later recorded call may move it.
    const VstHostCall* last(VstInt32 opcode) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->opcode == opcode)
                return &*it;
        return nullptr;
    }

    VstIntPtr version = kVstVersion;
    std::string vendor = "Tinelo Tests";
    std::string product = "Fake Host";
    VstInt32 processLevel = kVstProcessLevelRealtime;
    bool timeValid = false;
    VstTimeInfo time{};
    VstIntPtr lastTimeFilter = 0;
    std::vector<VstHostCall> calls;

private:
    static FakeVstHost*& current() {
        static FakeVstHost* host = nullptr;
        return host;
    }
};

// Convenience over an effect's dispatcher.
inline VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

} // namespace tinelo
