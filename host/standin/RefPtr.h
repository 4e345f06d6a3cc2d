// CRefPtr: an owning handle to an object that keeps its own reference count (an intrusive
// count), such as a Tcl object or an entry of the evaluator's command cache.
//
// A handle holds one reference for as long as it points at the object: making or copying it
// takes a reference, destroying, resetting or assigning over it lets that reference go, and
// moving it hands the reference over and leaves the source empty (so the reference is let go
// exactly once). The object is freed by its own rules when its last reference goes: for a
// CRefCounted object, deleted when the count reaches zero.
//
// How a reference is taken and let go is said by CRefTraits<T>: by default the object's
// Retain() and Release(); a type with other rules (Tcl_Obj, see TclObjRef.h) specializes the
// traits, visibly in every file that uses a handle to it.
//
// The counts are plain integers, for objects used by one thread at a time, as Tcl's own are.
// A null handle is allowed everywhere; reaching through one (->, *) is the caller's fault.
#pragma once

#include <utility>

namespace NHexmorHost {

// How a reference to a T is taken and let go. Specialize for types whose count is not
// reached through Retain() and Release() members.
template <class T>
struct CRefTraits {
  static void Retain(T* object) { object->Retain(); }
  static void Release(T* object) { object->Release(); }
};

template <class T>
class CRefPtr {
 public:
  CRefPtr() = default;
  // Points at `object` (may be null) and takes a reference of its own: an object made with
  // no reference yet (a new CRefCounted object, a new Tcl object) is then held by this handle.
  explicit CRefPtr(T* object) : m_pObject(object) {
    if (m_pObject != nullptr) {
      CRefTraits<T>::Retain(m_pObject);
    }
  }
  CRefPtr(const CRefPtr& other) : CRefPtr(other.m_pObject) {}
  CRefPtr(CRefPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
  ~CRefPtr() {
    if (m_pObject != nullptr) {
      CRefTraits<T>::Release(m_pObject);
    }
  }

  // The new reference is taken before the old one goes, so assigning a handle to an object
  // that lives only through the old one (a child it owns, or itself) keeps that object.
  CRefPtr& operator=(const CRefPtr& other) {
    CRefPtr(other).Swap(*this);
    return *this;
  }
  CRefPtr& operator=(CRefPtr&& other) noexcept {
    CRefPtr(std::move(other)).Swap(*this);
    return *this;
  }

  // Lets go of the object; the handle is empty before its reference goes, so whatever freeing
  // the object reaches finds this handle empty, not pointing at an object being freed.
  void Reset() { CRefPtr().Swap(*this); }
  // Points at `object` instead, as the constructor does.
  void Reset(T* object) { CRefPtr(object).Swap(*this); }

  void Swap(CRefPtr& other) noexcept { std::swap(m_pObject, other.m_pObject); }

  // The object, or null; no reference is handed over.
  T* Get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

 private:
  T* m_pObject = nullptr;
};

// A base for objects whose count is their own (as LLVM's RefCountedBase): made with no
// reference, deleted as a `Derived` when the last CRefPtr to it goes. Only the handles count:
// the members are reached through CRefTraits, not called by hand.
template <class Derived>
class CRefCounted {
 protected:
  CRefCounted() = default;
  // The count belongs to one object: it is never copied with it.
  CRefCounted(const CRefCounted&) = delete;
  CRefCounted& operator=(const CRefCounted&) = delete;
  ~CRefCounted() = default;

 private:
  friend struct CRefTraits<Derived>;
  void Retain() { ++m_RefCount; }
  void Release() {
    if (--m_RefCount == 0) {
      delete static_cast<Derived*>(this);
    }
  }

  int m_RefCount = 0;
};

}  // namespace NHexmorHost
