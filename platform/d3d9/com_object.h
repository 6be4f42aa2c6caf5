// The reference count and interface lookup every object of the device layer shares.
#pragma once

#include "platform/d3d9/d3d9.h"

#include <atomic>
#include <initializer_list>

namespace d3d9
{

// Implements IUnknown for Interface: the object starts with one reference and deletes itself
// when the last is released. The count is atomic, so that objects shared with worker threads
// may be held and released there.
template <class Interface> class ComObject : public Interface
{
public:
    ULONG AddRef() override { return ++references; }
    ULONG Release() override
    {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Answers QueryInterface for the identifiers the object implements.
    HRESULT Query(REFIID riid, void** object, std::initializer_list<const IID*> implemented)
    {
        if (!object) return E_POINTER;
        for (const IID* id : implemented)
            if (riid == *id)
            {
                *object = this;
                AddRef();
                return S_OK;
            }
        *object = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> references{1};
};

// Replaces a held interface pointer, keeping one reference on the new one.
template <class T> void Assign(T*& slot, T* value)
{
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
}

} // namespace d3d9
