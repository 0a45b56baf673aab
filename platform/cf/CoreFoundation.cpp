/*
 * Implements the objects behind the Core Foundation handles. Each handle is a pointer to an Object
 * whose type id names the concrete class, so as<T> turns a null handle or one of the wrong kind
 * into nullptr, and each getter then answers 0 or null. Each object keeps one atomic count, and
 * the last CFRelease deletes it through the virtual destructor; for a dictionary that destructor
 * releases the entries. Dictionaries keep key and value pairs in a vector searched with CFEqual,
 * and CFSTR interns one immortal String per distinct text under a mutex.
 */
#include "platform/cf/CoreFoundation.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The dictionary functions never read these records; they exist only so that callers have a named
// address to pass.
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{0};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0};

namespace {

// Each class has its own id and none is 0, which CFGetTypeID returns for a null handle.
enum TypeIds : CFTypeID {
    kDataType = 20,
    kStringType = 7,
    kNumberType = 22,
    kURLType = 29,
    kDictionaryType = 18
};

// Every object starts with this header; the type id selects the concrete class.
struct Object {
    explicit Object(CFTypeID id) : typeId(id) {}
    virtual ~Object() = default;
    virtual bool equals(const Object& other) const { return this == &other; }

    const CFTypeID typeId;
    // Starts at 1 for the reference that the creating call hands to its caller.
    std::atomic<CFIndex> references{1};
    // Only CFSTR sets this; CFRetain and CFRelease then leave the count alone, so they never
    // delete the object.
    bool immortal = false;
};

struct Data final : Object {
    // Copies the n bytes, so the caller's buffer may be freed afterwards.
    Data(const uint8_t* b, CFIndex n) : Object(kDataType), bytes(b, b + n) {}
    bool equals(const Object& o) const override {
        return o.typeId == kDataType && static_cast<const Data&>(o).bytes == bytes;
    }
    std::vector<uint8_t> bytes;
};

struct String final : Object {
    explicit String(std::string t) : Object(kStringType), text(std::move(t)) {}
    bool equals(const Object& o) const override {
        return o.typeId == kStringType && static_cast<const String&>(o).text == text;
    }
    std::string text;
};

struct Number final : Object {
    explicit Number(double v) : Object(kNumberType), value(v) {}
    bool equals(const Object& o) const override {
        // Plain double comparison: a NaN equals no other Number, and only CFEqual's pointer check
        // makes a NaN equal to itself.
        return o.typeId == kNumberType && static_cast<const Number&>(o).value == value;
    }
    double value; // wide enough for every type offered here except huge 64-bit integers
};

struct URL final : Object {
    explicit URL(std::string p) : Object(kURLType), path(std::move(p)) {}
    bool equals(const Object& o) const override {
        return o.typeId == kURLType && static_cast<const URL&>(o).path == path;
    }
    std::string path;
};

struct Dictionary final : Object {
    Dictionary() : Object(kDictionaryType) {}
    // Balances the retain that CFDictionarySetValue takes on each key and value.
    ~Dictionary() override {
        for (auto& [key, value] : entries) {
            CFRelease(key);
            CFRelease(value);
        }
    }
    // Linear scan with CFEqual, so two distinct String objects with the same text find the same
    // entry.
    std::vector<std::pair<CFTypeRef, CFTypeRef>>::iterator find(CFTypeRef key) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (CFEqual(it->first, key))
                return it;
        return entries.end();
    }
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

// Any non-null ref given here must come from one of this file's create functions.
const Object* object(CFTypeRef ref) {
    return static_cast<const Object*>(ref);
}
Object* mutableObject(CFTypeRef ref) {
    return const_cast<Object*>(object(ref));
}

template <typename T>
const T* as(CFTypeRef ref, CFTypeID id) {
    return ref && object(ref)->typeId == id ? static_cast<const T*>(object(ref)) : nullptr;
}

bool isAscii(const std::string& text) {
    // Unsigned, so bytes of 0x80 and above compare as large even where char is signed.
    for (unsigned char c : text)
        if (c > 0x7F)
            return false;
    return true;
}

} // namespace

CFTypeRef CFRetain(CFTypeRef ref) {
    if (ref && !object(ref)->immortal)
        mutableObject(ref)->references.fetch_add(1, std::memory_order_relaxed);
    return ref;
}

void CFRelease(CFTypeRef ref) {
    if (!ref || object(ref)->immortal)
        return;
    // fetch_sub returns the count before the decrement: from 2 the object stays at 1, while from 1
    // this was the last reference and the virtual destructor runs. acq_rel makes writes by earlier
    // owners visible to that destructor.
    if (mutableObject(ref)->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object(ref);
}

CFIndex CFGetRetainCount(CFTypeRef ref) {
    // An interned CFSTR string always reports 1, because its count never changes.
    return ref ? object(ref)->references.load() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef ref) {
    return ref ? object(ref)->typeId : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return object(a)->equals(*object(b));
}

CFTypeID CFDataGetTypeID() {
    return kDataType;
}

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length) {
    // A negative length, or a positive one with null bytes, gives nullptr; zero length with null
    // bytes gives an empty Data.
    if (length < 0 || (length > 0 && !bytes))
        return nullptr;
    return reinterpret_cast<CFDataRef>(static_cast<Object*>(new Data(bytes, length)));
}

CFIndex CFDataGetLength(CFDataRef data) {
    const Data* d = as<Data>(data, kDataType);
    return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const uint8_t* CFDataGetBytePtr(CFDataRef data) {
    const Data* d = as<Data>(data, kDataType);
    return d ? d->bytes.data() : nullptr;
}

CFTypeID CFStringGetTypeID() {
    return kStringType;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding encoding) {
    if (!text)
        return nullptr;
    std::string value(text);
    // Only ASCII is checked, and UTF-8 bytes are stored unvalidated. For example, "café" in UTF-8
    // asked for as ASCII returns nullptr.
    if (encoding == kCFStringEncodingASCII && !isAscii(value))
        return nullptr;
    return reinterpret_cast<CFStringRef>(static_cast<Object*>(new String(std::move(value))));
}

CFIndex CFStringGetLength(CFStringRef string) {
    const String* s = as<String>(string, kStringType);
    // Counts bytes, not characters: "é" stored as UTF-8 counts 2.
    return s ? static_cast<CFIndex>(s->text.size()) : 0;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding) {
    const String* s = as<String>(string, kStringType);
    if (!s || !buffer || bufferSize <= 0)
        return false;
    if (encoding == kCFStringEncodingASCII && !isAscii(s->text))
        return false;
    // The text needs room for itself plus its NUL. "abc" needs a bufferSize of 4; with 3 this
    // returns false and leaves the buffer untouched.
    if (static_cast<CFIndex>(s->text.size()) + 1 > bufferSize)
        return false;
    std::memcpy(buffer, s->text.c_str(), s->text.size() + 1);
    return true;
}

CFStringRef CFSTR(const char* text) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<String>> constants;
    // The lock covers lookup and first insertion, so two threads never create two objects for one
    // text.
    std::lock_guard<std::mutex> hold(lock);
    // operator[] inserts an empty pointer for new text, which the branch below fills; later calls
    // with equal text get the same object.
    auto& entry = constants[text];
    if (!entry) {
        // unique_ptr keeps the address stable as the map grows, and the map owns the String, so
        // CFRelease must never delete it.
        entry = std::make_unique<String>(text);
        entry->immortal = true;
    }
    return reinterpret_cast<CFStringRef>(static_cast<Object*>(entry.get()));
}

CFTypeID CFNumberGetTypeID() {
    return kNumberType;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (!value)
        return nullptr;
    double v;
    // Each accepted type widens into the one double field; an unknown type gives nullptr and
    // allocates nothing.
    switch (type) {
    case kCFNumberSInt32Type: v = *static_cast<const int32_t*>(value); break;
    case kCFNumberSInt64Type: v = static_cast<double>(*static_cast<const int64_t*>(value)); break;
    case kCFNumberFloat32Type: v = *static_cast<const float*>(value); break;
    case kCFNumberFloat64Type: v = *static_cast<const double*>(value); break;
    default: return nullptr;
    }
    return reinterpret_cast<CFNumberRef>(static_cast<Object*>(new Number(v)));
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    const Number* n = as<Number>(number, kNumberType);
    if (!n || !value)
        return false;
    // For the integer types the fraction is dropped toward zero: 2.75 read as SInt32 gives 2.
    switch (type) {
    case kCFNumberSInt32Type:
        *static_cast<int32_t*>(value) = static_cast<int32_t>(n->value);
        return true;
    case kCFNumberSInt64Type:
        *static_cast<int64_t*>(value) = static_cast<int64_t>(n->value);
        return true;
    case kCFNumberFloat32Type:
        *static_cast<float*>(value) = static_cast<float>(n->value);
        return true;
    case kCFNumberFloat64Type: *static_cast<double*>(value) = n->value; return true;
    default: return false;
    }
}

CFTypeID CFURLGetTypeID() {
    return kURLType;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef path, CFURLPathStyle, Boolean) {
    const String* s = as<String>(path, kStringType);
    if (!s)
        return nullptr;
    // Copies the path text; the style and directory flag are ignored.
    return reinterpret_cast<CFURLRef>(static_cast<Object*>(new URL(s->text)));
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
    const URL* u = as<URL>(url, kURLType);
    return u ? CFStringCreateWithCString(nullptr, u->path.c_str(), kCFStringEncodingUTF8) : nullptr;
}

CFTypeID CFDictionaryGetTypeID() {
    return kDictionaryType;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<Object*>(new Dictionary));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
    const Dictionary* d = as<Dictionary>(dictionary, kDictionaryType);
    return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    // Casts away const only because find is non-const. The value comes back borrowed, without a
    // retain.
    auto* d = const_cast<Dictionary*>(as<Dictionary>(dictionary, kDictionaryType));
    if (!d || !key)
        return nullptr;
    auto it = d->find(key);
    return it == d->entries.end() ? nullptr : it->second;
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    auto* d = const_cast<Dictionary*>(as<Dictionary>(dictionary, kDictionaryType));
    if (!d || !key || !value)
        return;
    CFRetain(value); // before releasing an old value that may be the same object
    auto it = d->find(key);
    if (it != d->entries.end()) {
        CFRelease(it->second);
        // The existing key object stays in place, and the caller's equal key is not retained.
        it->second = value;
        return;
    }
    // A new pair also retains the key, so the dictionary holds one reference to each stored key
    // and value.
    d->entries.emplace_back(CFRetain(key), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
    auto* d = const_cast<Dictionary*>(as<Dictionary>(dictionary, kDictionaryType));
    if (!d || !key)
        return;
    auto it = d->find(key);
    if (it == d->entries.end())
        return;
    // Drops the references that SetValue took, then erases the pair; later entries shift down.
    CFRelease(it->first);
    CFRelease(it->second);
    d->entries.erase(it);
}
