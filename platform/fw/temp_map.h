// Temporary wrappers of handles the caller does not own, one map per thread and class,
// as FromHandle hands them out. A wrapper never deletes its handle.
#pragma once

#include <map>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface_dc.h"

namespace pelmo::fw {

template <class T>
class TempMap {
public:
    ~TempMap() { Clear(); }

    template <class H>
    T* Get(H handle) {
        if (!handle) return nullptr;
        auto key = static_cast<const void*>(handle);
        auto it = map_.find(key);
        if (it != map_.end()) return it->second.get();
        // Without idle time to clear the map, wrappers of handles that no longer exist
        // are dropped once it grows: nobody may use those any more.
        if (map_.size() >= kPruneAt) Prune();
        auto w = std::make_unique<T>();
        Assign(*w, handle);
        return map_.emplace(key, std::move(w)).first->second.get();
    }

    void Clear() {
        for (auto& [key, w] : map_) Release(*w);
        map_.clear();
    }

private:
    static constexpr size_t kPruneAt = 256;

    template <class H>
    static void Assign(T& w, H handle) {
        if constexpr (requires { w.m_hObject; })
            w.m_hObject = handle;
        else {
            w.m_hDC = w.m_hAttribDC = handle;
            w.m_bPrinting = PelmoIsPrinting(handle);
        }
    }
    static void Release(T& w) {
        if constexpr (requires { w.m_hObject; })
            w.m_hObject = nullptr;
        else
            w.m_hDC = w.m_hAttribDC = nullptr;
    }
    static HGDIOBJ Handle(T& w) {
        if constexpr (requires { w.m_hObject; })
            return w.m_hObject;
        else
            return w.m_hDC;
    }

    void Prune() {
        for (auto it = map_.begin(); it != map_.end();) {
            if (GetObjectType(Handle(*it->second)) == 0) {
                Release(*it->second);
                it = map_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::map<const void*, std::unique_ptr<T>> map_;
};

}  // namespace pelmo::fw
