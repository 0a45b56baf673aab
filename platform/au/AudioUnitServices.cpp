/*
 * Keeps one process-wide list of parameter-event listeners behind a mutex. It also keeps a process
 * name that a host may override, falling back to the name read from /proc/self/comm.
 */
#include "platform/au/AudioUnitServices.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A function-local static is built on first use, so listeners can be added even from other static
// initializers.
std::mutex& listenerLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::pair<AUEventListenerProc, void*>>& listeners() {
    static std::vector<std::pair<AUEventListenerProc, void*>> list;
    return list;
}

std::mutex nameLock;
std::optional<std::string> nameOverride;

std::string systemProcessName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

OSStatus AUEventListenerAdd(AUEventListenerProc proc, void* userData) {
    if (!proc)
        return paramErr;
    std::lock_guard<std::mutex> hold(listenerLock());
    listeners().emplace_back(proc, userData);
    return noErr;
}

OSStatus AUEventListenerRemove(AUEventListenerProc proc, void* userData) {
    std::lock_guard<std::mutex> hold(listenerLock());
    auto& list = listeners();
    // Removes every entry with the same procedure and user data; removing a pair that was never
    // added is no error.
    list.erase(std::remove(list.begin(), list.end(), std::make_pair(proc, userData)), list.end());
    return noErr;
}

OSStatus AUEventListenerNotify(void*, void* sendingObject, const AudioUnitEvent* event) {
    if (!event)
        return paramErr;
    // Calling listeners from a copy lets a listener add or remove listeners without deadlocking on
    // the lock, but a listener removed meanwhile may still receive this event.
    std::vector<std::pair<AUEventListenerProc, void*>> copy;
    {
        std::lock_guard<std::mutex> hold(listenerLock());
        copy = listeners();
    }
    for (auto& [proc, userData] : copy)
        proc(userData, sendingObject, event);
    return noErr;
}

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    psn->highLongOfPSN = 0;
    psn->lowLongOfPSN = 2; // kCurrentProcess
    return noErr;
}

OSStatus CopyProcessName(const ProcessSerialNumber* psn, CFStringRef* name) {
    if (!psn || !name)
        return paramErr;
    std::string text;
    {
        std::lock_guard<std::mutex> hold(nameLock);
        // The override is read under the lock so a concurrent SetCurrentProcessName cannot change
        // it mid-copy; the serial number's value is not consulted.
        text = nameOverride ? *nameOverride : systemProcessName();
    }
    *name = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
    return *name ? noErr : memFullErr;
}

void SetCurrentProcessName(const char* name) {
    std::lock_guard<std::mutex> hold(nameLock);
    if (name)
        nameOverride = name;
    else
        nameOverride.reset();
}
