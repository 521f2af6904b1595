// The name tables' hash index follows its list: entries added through
// add_name are found at once, newest first, and a list changed behind the
// index's back (its head unlinked, or emptied) is indexed afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shell/names.h"

namespace {

TEST(NameIndex, FollowsChangesOfTheListMadeOutsideAddName) {
  NameTable table = nullptr;
  int a = 0, b = 0, c = 0;
  for (int i = 0; i < 1000; i++) {
    std::string name = "n";  // built by appending: no false restrict warning at -O3
    name += std::to_string(i);
    add_name(&table, name.c_str(), i == 500 ? &c : &a);
  }
  add_name(&table, "N500", &b);
  EXPECT_EQ(&b, find_by_name(table, "n500"));
  EXPECT_EQ(&a, find_by_name(table, "N999"));
  EXPECT_STREQ("N500", find_by_value(table, &b));
  EXPECT_STREQ("n500", find_by_value(table, &c));
  // The head unlinked by hand: the older definition is seen again.
  NameEntry* head = table;
  table = head->next;
  EXPECT_EQ(&c, find_by_name(table, "N500"));
  EXPECT_EQ(nullptr, find_by_value(table, &b));
  std::free(head->name);
  std::free(head);
  // Emptied by hand (the entries kept elsewhere), then refilled.
  NameEntry* kept = table;
  table = nullptr;
  EXPECT_EQ(nullptr, find_by_name(table, "n1"));
  add_name(&table, "n1", &b);
  EXPECT_EQ(&b, find_by_name(table, "N1"));
  EXPECT_EQ(nullptr, find_by_name(table, "n2"));
  free_name_table(&table);
  EXPECT_EQ(nullptr, find_by_name(table, "n1"));
  table = kept;
  EXPECT_EQ(&a, find_by_name(table, "n2"));
  free_name_table(&table);
}

}  // namespace
