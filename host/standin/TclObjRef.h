// Owners of Tcl object references: CObjRef, a handle holding one reference (see RefPtr.h),
// and CObjVector, objects in order holding one reference each, laid out as the array (objv)
// that Tcl's functions take.
//
// A reference is taken with Tcl_IncrRefCount and let go with Tcl_DecrRefCount, so a new object
// (made with no reference) put into an owner lives exactly as long as its owners, and an object
// held elsewhere as well stays until the last of its holders lets go. Freeing a Tcl object runs
// no script. Every file that owns Tcl objects so includes this header, so all of them count a
// Tcl object the same way.
#pragma once

#include <tcl.h>

#include <cstddef>

#include "RefPtr.h"
#include "SmallVector.h"

namespace NHexmorHost {

template <>
struct CRefTraits<Tcl_Obj> {
  static void Retain(Tcl_Obj* object) { Tcl_IncrRefCount(object); }
  static void Release(Tcl_Obj* object) { Tcl_DecrRefCount(object); }
};

using CObjRef = CRefPtr<Tcl_Obj>;

// CObjVector<N>: Tcl objects in the order they were added, each holding a reference of the
// vector's, the first N kept inside it (see CSmallVector, whose failure modes it shares: an
// object that cannot be added gets no reference). Data() is handed to Tcl as it is, so a
// command's words run without being copied.
template <std::size_t N>
class CObjVector {
 public:
  CObjVector() = default;
  CObjVector(const CObjVector&) = delete;
  CObjVector& operator=(const CObjVector&) = delete;
  ~CObjVector() { Clear(); }

  std::size_t Size() const { return m_Objects.Size(); }
  bool IsEmpty() const { return m_Objects.IsEmpty(); }
  Tcl_Obj* const* Data() const { return m_Objects.Data(); }
  Tcl_Obj* operator[](std::size_t index) const { return m_Objects[index]; }

  // Makes room for `capacity` objects in all (see CSmallVector::Reserve).
  void Reserve(std::size_t capacity) { m_Objects.Reserve(capacity); }
  // Appends `object` (a new object or one held elsewhere) and takes a reference to it.
  void PushBack(Tcl_Obj* object) {
    m_Objects.PushBack(object);
    Tcl_IncrRefCount(object);
  }
  // Lets go of every object, last to first, each after it has left the vector: the vector
  // never shows an object whose reference it has let go.
  void Clear() {
    while (!m_Objects.IsEmpty()) {
      Tcl_Obj* object = m_Objects.Back();
      m_Objects.PopBack();
      Tcl_DecrRefCount(object);
    }
  }

 private:
  CSmallVector<Tcl_Obj*, N> m_Objects;
};

}  // namespace NHexmorHost
