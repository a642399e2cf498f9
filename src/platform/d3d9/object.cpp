/*
 * Implements the two counts that decide an object's life. An object that has a container, as a
 * texture level does, forwards public references and holds to it, so they live and die together.
 * Otherwise the final Release and the final drop meet in ObjectAccess::drop, the one place here
 * that deletes.
 */
#include "platform/d3d9/object.h"

#include <array>
#include <atomic>

IUnknown::IUnknown(uint32_t public_refs, uint32_t holds)
    : public_refs_(public_refs), holds_(holds) {}
IUnknown::~IUnknown() = default;

ULONG IUnknown::AddRef() {
    if (container_) return container_->AddRef();
    return ++public_refs_;
}

ULONG IUnknown::Release() {
    if (container_) return container_->Release();
    // An object created with no public reference, such as an implicit surface, may get here with
    // zero; returning early keeps the unsigned count from wrapping.
    if (public_refs_ == 0) return 0;
    if (--public_refs_ > 0) return public_refs_;
    // The hook may drop holds that lead back here (a device unbinding a texture
    // that holds the device); the extra hold keeps this object alive meanwhile.
    ++holds_;
    last_reference_released();
    d3d9::ObjectAccess::drop(this);
    return 0;
}

namespace d3d9 {

uint32_t ObjectAccess::public_refs(const IUnknown* object) {
    if (object->container_) return object->container_->public_refs_;
    return object->public_refs_;
}

void ObjectAccess::hold(IUnknown* object) {
    if (object->container_) object = object->container_;
    ++object->holds_;
}

void ObjectAccess::drop(IUnknown* object) {
    if (object->container_) object = object->container_;
    if (object->holds_ == 0) return;
    // With one public reference and one hold, Release raises the holds to 2 and this brings them
    // back to 1, so the object stays until the last hold goes.
    if (--object->holds_ == 0 && object->public_refs_ == 0) delete object;
}

namespace {
std::array<std::atomic<size_t>, size_t(LiveKind::Count)> g_live{};
}

void count_created(LiveKind kind) {
    ++g_live[size_t(kind)];
}
void count_destroyed(LiveKind kind) {
    --g_live[size_t(kind)];
}
size_t live_count(LiveKind kind) {
    return g_live[size_t(kind)];
}

LiveKind live_kind_of_pool(D3DPOOL pool) {
    switch (pool) {
        case D3DPOOL_DEFAULT:
            return LiveKind::Default;
        case D3DPOOL_MANAGED:
            return LiveKind::Managed;
        case D3DPOOL_SYSTEMMEM:
            return LiveKind::SystemMem;
        case D3DPOOL_SCRATCH:
            return LiveKind::Scratch;
        default:
            return LiveKind::NoPool;
    }
}

}  // namespace d3d9
