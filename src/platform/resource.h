// Counted references for device objects (textures, render targets).
//
// Code that only holds and releases such objects (the mesh object, the pools)
// sees this base and nothing of the graphics backend, so it builds and tests
// without a device.
#pragma once

namespace plat {

class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    // Takes one more reference.
    void addRef() { ++refs_; }
    // Drops one reference; the object deletes itself when the last one goes.
    // Returns the references left.
    int release() {
        int left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    int refCount() const { return refs_; }

protected:
    RefCounted() = default;  // starts with one reference, owned by the creator
    virtual ~RefCounted() = default;

private:
    int refs_ = 1;
};

// A texture on the device; the graphics backend derives its own from this.
class Texture : public RefCounted {
public:
    virtual unsigned width() const = 0;
    virtual unsigned height() const = 0;
};

// Releases *p when set and makes it null.
template <class T>
inline void safeRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

}  // namespace plat
