// The small vector: elements survive growing past the inline capacity, in order, and every
// element is destroyed exactly once, with the vector already empty when it is.

#include "SmallVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RefPtr.h"

namespace {

using NHexmorHost::CRefPtr;
using NHexmorHost::CSmallVector;

constexpr std::size_t kInline = 3;

// Strings long enough to own heap blocks, so a move that copied bytes instead of moving the
// string would free a block twice (seen by the sanitizers) or lose the text (seen here).
std::string Element(std::size_t index) {
  return "element " + std::to_string(index) + " with text longer than a short string holds";
}

TEST(CSmallVectorTest, GrowingPastTheInlineCapacityKeepsEveryElementInOrder) {
  for (const std::size_t count :
       {std::size_t{0}, kInline, kInline + 1, 2 * kInline + 1, std::size_t{40}}) {
    for (const bool bReserve : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (bReserve ? " reserved" : " grown"));
      CSmallVector<std::string, kInline> vector;
      if (bReserve) {
        vector.Reserve(count);
        EXPECT_GE(vector.Capacity(), count);
      }
      const std::string* reserved = vector.Data();
      for (std::size_t i = 0; i < count; ++i) {
        vector.PushBack(Element(i));
      }
      if (bReserve) {
        EXPECT_EQ(vector.Data(), reserved);  // nothing moved once the room was made
      }
      EXPECT_EQ(vector.IsInline(), count <= kInline);
      ASSERT_EQ(vector.Size(), count);
      std::size_t index = 0;
      for (const std::string& element : vector) {
        EXPECT_EQ(element, Element(index));
        ++index;
      }
    }
  }
}

TEST(CSmallVectorTest, AnElementOfTheVectorItselfCanBeAppendedWhileItGrows) {
  CSmallVector<std::string, kInline> vector;
  for (std::size_t i = 0; i < kInline; ++i) {
    vector.PushBack(Element(i));
  }
  vector.PushBack(vector[0]);  // the element lives in the storage that growing frees
  ASSERT_EQ(vector.Size(), kInline + 1);
  EXPECT_EQ(vector[kInline], Element(0));
}

// Tallies the references its handles hold, so an element destroyed twice or never shows.
struct CTally {
  int m_References = 0;
  void Retain() { ++m_References; }
  void Release() { --m_References; }
};

TEST(CSmallVectorTest, EveryElementIsDestroyedOnceByClearAndByTheVector) {
  CTally tally;
  {
    CSmallVector<CRefPtr<CTally>, kInline> vector;
    for (int i = 0; i < 10; ++i) {
      vector.PushBack(CRefPtr<CTally>(&tally));
    }
    EXPECT_EQ(tally.m_References, 10);  // growing moved the handles, none added or lost
    vector.Clear();
    EXPECT_EQ(tally.m_References, 0);
    EXPECT_TRUE(vector.IsEmpty());
    for (int i = 0; i < 5; ++i) {
      vector.PushBack(CRefPtr<CTally>(&tally));
    }
    EXPECT_EQ(tally.m_References, 5);
  }
  EXPECT_EQ(tally.m_References, 0);
}

// Records, when destroyed, how many elements its vector shows.
struct CWitness {
  CSmallVector<CWitness, kInline>* m_pVector;
  std::vector<std::size_t>* m_pSeen;
  CWitness(CSmallVector<CWitness, kInline>* vector, std::vector<std::size_t>* seen)
      : m_pVector(vector), m_pSeen(seen) {}
  CWitness(CWitness&& other) noexcept : m_pVector(other.m_pVector), m_pSeen(other.m_pSeen) {
    other.m_pVector = nullptr;
  }
  CWitness& operator=(CWitness&&) = delete;
  ~CWitness() {
    if (m_pVector != nullptr) {
      m_pSeen->push_back(m_pVector->Size());
    }
  }
};

TEST(CSmallVectorTest, ClearEmptiesTheVectorBeforeAnyElementIsDestroyed) {
  std::vector<std::size_t> seen;
  CSmallVector<CWitness, kInline> vector;
  for (std::size_t count : {kInline, 2 * kInline}) {
    SCOPED_TRACE(count);
    seen.clear();
    for (std::size_t i = 0; i < count; ++i) {
      vector.PushBack(CWitness(&vector, &seen));
    }
    EXPECT_TRUE(seen.empty());  // moving an element destroys no witness
    vector.Clear();
    EXPECT_EQ(seen, std::vector<std::size_t>(count, 0));
  }
}

}  // namespace
