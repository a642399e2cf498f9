// Reference counting behind IUnknown: the public count the application sees and
// the holds the device layer keeps (bindings, a resource's hold on its device,
// the device's ownership of its implicit surfaces). An object is freed when both
// reach zero. Also counts live objects by pool, so tests can prove nothing leaks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_api.h"

namespace d3d9 {

struct ObjectAccess {
    static uint32_t public_refs(const IUnknown* object);
    // A hold on a texture level surface holds its texture.
    static void hold(IUnknown* object);
    static void drop(IUnknown* object);
};

inline void hold(IUnknown* object) {
    if (object) ObjectAccess::hold(object);
}
inline void drop(IUnknown* object) {
    if (object) ObjectAccess::drop(object);
}

// A held pointer: keeps the object alive while set, without a public reference.
template <class T>
class Held {
public:
    Held() = default;
    explicit Held(T* object) : object_(object) { hold(object_); }
    Held(const Held& other) : object_(other.object_) { hold(object_); }
    Held& operator=(const Held& other) {
        reset(other.object_);
        return *this;
    }
    ~Held() { drop(object_); }

    void reset(T* object = nullptr) {
        if (object == object_) return;
        T* old = object_;
        object_ = object;
        hold(object_);
        drop(old);
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// Live objects, counted per pool (D3DPOOL_DEFAULT ... D3DPOOL_SCRATCH) and for
// objects that belong to no pool (Direct3D objects, devices, declarations).
enum class LiveKind : uint32_t { Default, Managed, SystemMem, Scratch, NoPool, Count };
void count_created(LiveKind kind);
void count_destroyed(LiveKind kind);
size_t live_count(LiveKind kind);
LiveKind live_kind_of_pool(D3DPOOL pool);

}  // namespace d3d9
