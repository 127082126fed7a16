// Resources shared by name with reference counts: the render system's texture and
// material pools.
//
// One ordered map from key (bytes, compared byte-wise) to {count, resource}.
// acquire raises a count, release lowers it and destroys the resource when it
// reaches zero; clear destroys everything whatever the counts. The pools do no
// locking (one thread). The destructor frees only the map: resources are
// destroyed by release and clear, which the owner calls before destruction.
#pragma once

#include <cstdint>
#include <map>
#include <string>

template <class T>
class SharedResourceManagerBase {
public:
    struct Entry {
        int32_t count = 0;     // references handed out and not given back
        T resource = nullptr;  // null only for a texture whose reload failed
    };
    using Entries = std::map<std::string, Entry>;

    SharedResourceManagerBase() = default;
    SharedResourceManagerBase(const SharedResourceManagerBase&) = delete;
    SharedResourceManagerBase& operator=(const SharedResourceManagerBase&) = delete;
    virtual ~SharedResourceManagerBase() = default;

    // The resource under `key` with its count raised by one (the caller then
    // holds a reference), or null when the key is absent (a normal miss).
    T acquire(const std::string& key) {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        ++it->second.count;
        return it->second.resource;
    }

    // Pools a resource the caller just made under a key acquire did not find,
    // with count 1. A null resource or a key already present changes nothing.
    void add(const std::string& key, T resource) {
        if (!resource) return;
        entries_.emplace(key, Entry{1, resource});
    }

    // Gives back one reference to the first entry (in key order) holding
    // `resource`; destroys it and drops the entry when the count falls to 0 or
    // below. A resource no entry holds is ignored.
    void release(T resource) {
        if (!resource) return;
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.resource != resource) continue;
            if (--it->second.count <= 0) {
                T r = it->second.resource;
                entries_.erase(it);
                destroyResource(r);
            }
            return;
        }
    }

    // Takes one more reference to the first entry (in key order) holding
    // `resource`, for a second owner of a pointer acquire gave out (release
    // gives it back). A resource no entry holds is ignored, as by release.
    void retain(T resource) {
        if (!resource) return;
        for (auto& kv : entries_)
            if (kv.second.resource == resource) {
                ++kv.second.count;
                return;
            }
    }

    // Destroys every resource whatever its count and empties the pool.
    void clear() {
        Entries all;
        all.swap(entries_);
        for (auto& kv : all)
            if (kv.second.resource) destroyResource(kv.second.resource);
    }

    // True when some entry holds `resource`.
    bool holds(T resource) const {
        if (!resource) return false;
        for (const auto& kv : entries_)
            if (kv.second.resource == resource) return true;
        return false;
    }

    // The count under `key`, 0 when absent.
    int32_t countOf(const std::string& key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? 0 : it->second.count;
    }

    size_t size() const { return entries_.size(); }

    // The entries in key order, for the device reset handlers (which replace
    // resources in place).
    Entries& entries() { return entries_; }
    const Entries& entries() const { return entries_; }

protected:
    virtual void destroyResource(T resource) = 0;

private:
    Entries entries_;
};
