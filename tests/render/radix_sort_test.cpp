// The radix sort of long lists against a stable sort by decreasing depth:
// the same entries in the same order, whatever the spread of the depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/depth_sort.h"

namespace {

// A linear congruential generator whose lists come out the same on each run. The low bits of such
// a state repeat after few steps (bit 0 merely alternates), so next() returns the state with its
// halves swapped: callers that take a small remainder then draw on the upper bits. The state
// itself is kept unswapped.
struct Lcg {
  uint32_t seed;
  uint32_t next() {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) | (seed << 16);
  }
};

// Depth i of n.
using DepthOf = std::function<int32_t(int i, int n, Lcg& r)>;

struct Case {
  const char* name;
  DepthOf depth;
};

// Both ends are included: a range of 3 gives 1000 to 1003. The range must stay below 0xFFFFFFFF,
// or range + 1 wraps to 0 and the remainder divides by zero.
int32_t spread(Lcg& r, uint32_t range) {
  return 1000 + static_cast<int32_t>(r.next() % (range + 1));
}

// Random depths may miss the ends of their range, so the two "exactly" cases pin the first and
// last entries: 1000 and 17383 are precisely 16,383 apart whatever is drawn between them.
const Case cases[] = {
    {"random over 1,000", [](int, int, Lcg& r) { return spread(r, 1000); }},
    {"random over 3,376", [](int, int, Lcg& r) { return spread(r, 3376); }},
    {"random over 16,383", [](int, int, Lcg& r) { return spread(r, 16383); }},
    {"range of 16,383 exactly",
     [](int i, int n, Lcg& r) { return i == 0 ? 1000 : i == n - 1 ? 1000 + 16383 : spread(r, 16383); }},
    {"range of 16,384 exactly",
     [](int i, int n, Lcg& r) { return i == 0 ? 1000 : i == n - 1 ? 1000 + 16384 : spread(r, 16384); }},
    {"random over 2^20", [](int, int, Lcg& r) { return spread(r, 1u << 20); }},
    {"random over 2^26", [](int, int, Lcg& r) { return spread(r, 1u << 26); }},
    {"every 32-bit depth", [](int, int, Lcg& r) { return static_cast<int32_t>(r.next()); }},
    {"INT32_MIN, INT32_MAX and between",
     [](int i, int, Lcg& r) {
       // The two extremes are 2^32 - 1 apart, a distance that fits in 32 bits only when unsigned.
       return i % 3 == 0 ? INT32_MIN : i % 3 == 1 ? INT32_MAX : static_cast<int32_t>(r.next());
     }},
    {"INT32_MIN and INT32_MAX only", [](int i, int, Lcg&) { return i % 2 ? INT32_MIN : INT32_MAX; }},
    {"few depths, many equal", [](int, int, Lcg& r) { return static_cast<int32_t>(r.next() % 7) * 100; }},
    {"two depths", [](int i, int, Lcg&) { return (i * 7 % 5) < 2 ? 40 : 41; }},
    {"all equal", [](int, int, Lcg&) { return 1234; }},
    {"all equal and negative", [](int, int, Lcg&) { return -77; }},
    {"increasing", [](int i, int, Lcg&) { return i; }},
    {"decreasing", [](int i, int n, Lcg&) { return n - i; }},
    {"increasing in steps of 4", [](int i, int, Lcg&) { return 8000 + 4 * i; }},
    {"multiples of 4 at random", [](int, int, Lcg& r) { return 4 * spread(r, 3000); }},
    {"multiples of 256 at random", [](int, int, Lcg& r) { return 256 * spread(r, 3000); }},
    {"negative and positive", [](int, int, Lcg& r) { return spread(r, 20000) - 11000; }},
    {"a tenth with the background bit",
     [](int i, int, Lcg& r) { return spread(r, 3376) | (i % 10 == 0 ? 0x40000000 : 0); }},
    {"one with the background bit",
     [](int i, int, Lcg& r) { return spread(r, 3376) | (i == 17 ? 0x40000000 : 0); }},
    {"background depths only", [](int, int, Lcg& r) { return spread(r, 5000) | 0x40000000; }},
    {"background bit with negative depths",
     [](int i, int, Lcg& r) { return (spread(r, 3000) - 2500) | (i % 4 == 0 ? 0x40000000 : 0); }},
    {"background bit and the empty polygon's depth",
     [](int i, int, Lcg& r) {
       // The conditional binds loosest, so the background bit goes only on entries that are not
       // multiples of 13: entry 9 gets it, while entry 117, a multiple of both 13 and 9, takes
       // 0x80000001.
       return i % 13 == 0 ? static_cast<int32_t>(0x80000001u) : spread(r, 3000) | (i % 9 == 0 ? 0x40000000 : 0);
     }},
    {"two clusters far apart", [](int i, int, Lcg& r) { return spread(r, 500) + (i % 2 ? 0 : 1 << 24); }},
    {"whole units, each second one at the depth before",
     [](int i, int, Lcg&) { return 4 * (2000 + static_cast<int32_t>(static_cast<uint32_t>(i / 2) * 2654435761u % 845)); }},
    {"whole units, runs of three equal depths", [](int i, int, Lcg&) { return 4 * (3000 + (i / 3) % 50); }},
    {"multiples of 8, negative and positive", [](int, int, Lcg& r) { return 8 * (spread(r, 4000) - 2500); }},
    {"multiples of 4 with the background bit",
     [](int i, int, Lcg& r) { return 4 * spread(r, 900) | (i % 7 == 0 ? 0x40000000 : 0); }},
    {"odd depths only", [](int, int, Lcg& r) { return 2 * spread(r, 3000) + 1; }},
    {"distances from the deepest with a middle byte all 0",
     [](int i, int, Lcg& r) {
       // Entry 0 holds the deepest value, so the distances are measured from a depth that is
       // really in the list.
       const int32_t deepest = 0x01808080;
       uint32_t b = r.next();
       // The distance takes random bits 0 to 7 and 16 to 23, and bits 8 to 15 stay 0. The depths
       // themselves do vary there through the borrow: a distance of 0x81 gives 0x01807FFF.
       return i == 0 ? deepest : deepest - static_cast<int32_t>((b & 0xFF) | ((b >> 8 & 0xFF) << 16));
     }},
    {"bits 0, 12 and 29 only",
     [](int, int, Lcg& r) {
       uint32_t b = r.next();
       // Three random bits make just eight different depths, so ties are plentiful: b ending in
       // binary 101 gives 0x20000001.
       return static_cast<int32_t>((b & 1) | (b & 2 ? 1u << 12 : 0) | (b & 4 ? 1u << 29 : 0));
     }},
    {"one far and one near depth inside the list",
     [](int i, int n, Lcg& r) { return i == n / 2 + 3 ? 90000 : i == n / 3 + 5 ? 10 : spread(r, 3000); }},
};

// The range of the depths is found eight at a time (where the processor
// has it) and one at a time; the counts become places sixteen at a time
// (where it has that) and four at a time.
TEST(RadixSort, SameOrderAsAStableSortByDecreasingDepth) {
  // The first three lengths straddle the switch from quicksort to radix sort. 1879 is 234 groups
  // of eight and 7 over, so a loop taking eight at a time has a remainder to handle.
  const int lengths[] = {RADIX_SORT_MIN - 1, RADIX_SORT_MIN, RADIX_SORT_MIN + 1, 1000, 1879, 6000};
  const bool saved_vectors = depth_sort_vectors, saved_wide = depth_sort_wide;
  // The second pass turns the vector paths off. Where they were off already, both passes take the
  // same path.
  for (bool vectors : {saved_vectors, false}) {
    depth_sort_vectors = vectors;
    // Wide vectors are used only along with the others, and stay off where they were off at the
    // start.
    depth_sort_wide = vectors && saved_wide;
    for (const Case& c : cases) {
      for (int n : lengths) {
        // Seeded by length alone, so both passes sort identical lists and a difference between
        // them comes from the path taken.
        Lcg r{static_cast<uint32_t>(n) * 31 + 7};
        // Only the addresses matter: entry i points at items[i], which makes item a unique mark of
        // the entry's original place.
        std::vector<int> items(static_cast<size_t>(n));
        std::vector<SortEntry> e;
        // Each entry's count and colour travel with it.
        for (int i = 0; i < n; i++)
          e.push_back({&items[static_cast<size_t>(i)], c.depth(i, n, r), static_cast<int16_t>(i % 31),
                       static_cast<uint16_t>(i * 2654435761u >> 16)});
        std::vector<SortEntry> want = e;
        // The strict comparison leaves equal depths in their original order, the order the radix
        // sort must reproduce.
        std::stable_sort(want.begin(), want.end(),
                         [](const SortEntry& a, const SortEntry& b) { return a.depth > b.depth; });
        // Poisoned scratch: nothing of it may reach the result.
        std::vector<SortEntry> scratch(static_cast<size_t>(n), SortEntry{nullptr, 0x5A5A5A5A});
        std::string where = std::string(c.name) + ", " + std::to_string(n) + " entries" +
                            (vectors ? ", range and places in vectors" : ", range one at a time");
        // Left where the sort ends: the same order in entries or scratch.
        std::vector<SortEntry> unsorted = e, scratch2 = scratch;
        const SortEntry* result = sort_entries_into(unsorted.data(), n, scratch2.data());
        ASSERT_TRUE(result == unsorted.data() || result == scratch2.data()) << where;
        for (int i = 0; i < n; i++) {
          ASSERT_EQ(result[i].depth, want[i].depth) << where << ", left in place or in scratch, at " << i;
          // Below the minimum, ties may come out in another order, so only the depths can be
          // compared place by place.
          if (n >= RADIX_SORT_MIN) {
            ASSERT_EQ(result[i].item, want[i].item) << where << ", left in place or in scratch, at " << i;
            ASSERT_EQ(result[i].count, want[i].count) << where << ", left in place or in scratch, at " << i;
            ASSERT_EQ(result[i].colour, want[i].colour) << where << ", left in place or in scratch, at " << i;
          }
        }
        // Unlike sort_entries_into, this one must finish with the result in e, wherever its last
        // pass ended.
        sort_entries_using(e.data(), n, scratch.data());
        if (n < RADIX_SORT_MIN) {
          // The quicksort keeps no order among equal depths: the same depths
          // and the same entries.
          for (int i = 0; i < n; i++) ASSERT_EQ(e[i].depth, want[i].depth) << where << " at " << i;
          // All items point into one array and none repeats, so ordering both lists by item lines
          // up the same entries for the exact comparison below.
          auto by_item = [](const SortEntry& a, const SortEntry& b) { return a.item < b.item; };
          std::sort(e.begin(), e.end(), by_item);
          std::sort(want.begin(), want.end(), by_item);
        }
        for (int i = 0; i < n; i++) {
          ASSERT_EQ(e[i].item, want[i].item) << where << " at " << i;
          ASSERT_EQ(e[i].depth, want[i].depth) << where << " at " << i;
          ASSERT_EQ(e[i].count, want[i].count) << where << " at " << i;
          ASSERT_EQ(e[i].colour, want[i].colour) << where << " at " << i;
        }
      }
    }
  }
  depth_sort_vectors = saved_vectors;
  depth_sort_wide = saved_wide;
}

// Each kind of list sorted right after each other kind: nothing one sort
// leaves behind changes the next one's order.
TEST(RadixSort, EachListAfterEachOther) {
  // Items are compared place by place here, so n must not be below RADIX_SORT_MIN.
  const int n = 1000;
  std::vector<int> items(static_cast<size_t>(n));
  std::vector<SortEntry> scratch(static_cast<size_t>(n));
  // Count and colour are left out, since item alone identifies an entry.
  auto list = [&](const Case& c, uint32_t seed) {
    Lcg r{seed};
    std::vector<SortEntry> e;
    for (int i = 0; i < n; i++) e.push_back({&items[static_cast<size_t>(i)], c.depth(i, n, r)});
    return e;
  };
  for (const Case& before : cases) {
    for (const Case& c : cases) {
      // The two seeds differ, so even a case following itself sorts a fresh list.
      std::vector<SortEntry> first = list(before, 5);
      // The result is ignored: this call is there for what it leaves in the scratch, which is not
      // cleared before the next sort.
      sort_entries_into(first.data(), n, scratch.data());
      std::vector<SortEntry> e = list(c, 11);
      std::vector<SortEntry> want = e;
      std::stable_sort(want.begin(), want.end(),
                       [](const SortEntry& a, const SortEntry& b) { return a.depth > b.depth; });
      // The result may lie in the scratch, so it has to be checked before the next sort reuses it.
      const SortEntry* result = sort_entries_into(e.data(), n, scratch.data());
      for (int i = 0; i < n; i++)
        ASSERT_EQ(result[i].item, want[i].item) << c.name << " after " << before.name << " at " << i;
    }
  }
}

// A list sorted twice in a row with one scratch, longer and shorter, as
// frames do, in place and left where the sort ends: each result stands on
// its own.
TEST(RadixSort, ScratchReusedAcrossLists) {
  // As long as the longest list below.
  std::vector<SortEntry> scratch(5000);
  std::vector<int> items(5000);
  Lcg r{99};
  for (int round = 0; round < 8; round++) {
    // Odd rounds take 5000 entries, even ones 300, 1700, 3100 and 4500. The shortest must still
    // reach RADIX_SORT_MIN, as ties are checked too.
    int n = round % 2 ? 5000 : 300 + 700 * round;
    uint32_t range = round % 3 == 0 ? 900 : round % 3 == 1 ? 40000 : 0xFFFFFFFFu;
    std::vector<SortEntry> e;
    // The full range is used without adding 1, which would wrap to a remainder by 0. Its values
    // above INT32_MAX become negative depths.
    for (int i = 0; i < n; i++)
      e.push_back({&items[static_cast<size_t>(i)], static_cast<int32_t>(r.next() % (range == 0xFFFFFFFFu ? range : range + 1))});
    std::vector<SortEntry> want = e;
    std::stable_sort(want.begin(), want.end(), [](const SortEntry& a, const SortEntry& b) { return a.depth > b.depth; });
    const SortEntry* result = e.data();
    // Rounds 0, 1, 4 and 5 sort in place and the others leave the result where it ends, so both
    // ways meet the full length and shorter ones.
    if (round % 4 < 2) sort_entries_using(e.data(), n, scratch.data());
    else result = sort_entries_into(e.data(), n, scratch.data());
    for (int i = 0; i < n; i++) ASSERT_EQ(result[i].item, want[i].item) << "round " << round << " at " << i;
  }
}

}  // namespace
