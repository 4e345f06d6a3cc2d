// The owning handle: every reference it takes is let go exactly once, whatever the handle goes
// through (copies, moves, assignment over an object the old one owns), and a counted object is
// freed once, when its last handle goes.

#include "RefPtr.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using NHexmorHost::CRefCounted;
using NHexmorHost::CRefPtr;

// A fake that only tallies: a reference let go twice shows as a negative count in every build,
// not only under the sanitizers.
struct CTally {
  int m_References = 0;
  void Retain() { ++m_References; }
  void Release() { --m_References; }
};

// A counted object that says when it is freed; an object may live only through its child link.
struct CCounted : CRefCounted<CCounted> {
  explicit CCounted(int& freed) : m_Freed(freed) {}
  ~CCounted() { ++m_Freed; }
  int& m_Freed;
  CRefPtr<CCounted> m_pChild;
};

TEST(CRefPtrTest, CopiesAndMovesKeepOneReferencePerHandle) {
  CTally tally;
  {
    CRefPtr<CTally> first(&tally);
    CRefPtr<CTally> copy(first);
    CRefPtr<CTally> assigned;
    assigned = copy;
    EXPECT_EQ(tally.m_References, 3);

    CRefPtr<CTally> moved(std::move(copy));
    EXPECT_FALSE(copy);
    EXPECT_EQ(tally.m_References, 3);
    CRefPtr<CTally> target;
    target = std::move(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(target.Get(), &tally);
    EXPECT_EQ(tally.m_References, 3);

    // Moving onto a handle of the same object lets the target's own reference go.
    assigned = std::move(target);
    EXPECT_EQ(tally.m_References, 2);
    first.Reset();
    EXPECT_EQ(tally.m_References, 1);
  }
  EXPECT_EQ(tally.m_References, 0);
}

TEST(CRefPtrTest, CountedObjectIsFreedOnceWhenItsLastHandleGoes) {
  int freed = 0;
  {
    CRefPtr<CCounted> first(new CCounted(freed));
    {
      CRefPtr<CCounted> copy(first);
      CRefPtr<CCounted> moved(std::move(copy));
    }
    EXPECT_EQ(freed, 0);
    CRefPtr<CCounted> last(std::move(first));
    first.Reset();
    EXPECT_EQ(freed, 0);
  }
  EXPECT_EQ(freed, 1);
}

TEST(CRefPtrTest, AssigningAnObjectHeldOnlyThroughTheOldOneKeepsIt) {
  for (const bool bMove : {false, true}) {
    SCOPED_TRACE(bMove ? "move" : "copy");
    int freed = 0;
    CRefPtr<CCounted> head(new CCounted(freed));
    head->m_pChild.Reset(new CCounted(freed));
    CCounted* child = head->m_pChild.Get();
    if (bMove) {
      head = std::move(head->m_pChild);
    } else {
      head = head->m_pChild;
    }
    EXPECT_EQ(freed, 1);  // the old head, and not the child it held
    EXPECT_EQ(head.Get(), child);
    head.Reset();
    EXPECT_EQ(freed, 2);
  }
}

}  // namespace
