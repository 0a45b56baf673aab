// The base of every component object: it knows its component instance.
#pragma once

#include "platform/au/AudioUnitTypes.h"

class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance) : mComponentInstance(instance) {}
    virtual ~ComponentBase() = default;

    // Called by the entry right after construction, before the instance is used.
    virtual void PostConstructor() {}
    // Called before the object is destroyed at close.
    virtual void PreDestructor() {}
    virtual ComponentResult Version() { return 0x10000; }

    ComponentInstance GetComponentInstance() const { return mComponentInstance; }
    const ComponentDescription& GetComponentDescription() const {
        return mComponentInstance->description;
    }

private:
    ComponentInstance mComponentInstance;
};
