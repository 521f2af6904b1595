// The host interface: the fixed places of the built-in table with and without host natives, a host native called by scripts, the host's root marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kex_run_support.h"
#include "script/kex_builtins.h"
#include "script/kex_host.h"

using namespace kex_runtest;

namespace {

// Every KIND_FUNCTION entry of kex_symbols from the oldest, with its value type.
std::vector<std::pair<std::string, int>> builtin_entries() {
  std::vector<std::pair<std::string, int>> entries;
  for (KexValue v = kex_as_dictionary(kex_symbols)->first; v.type != KEX_NIL; v = kex_as_entry(v)->next) {
    KexEntry* e = kex_as_entry(v);
    if (e->kind != KIND_FUNCTION) continue;
    const KexString* key = kex_as_string(e->key);
    entries.insert(entries.begin(), {std::string(reinterpret_cast<const char*>(key->bytes), static_cast<size_t>(key->length)),
                                     e->value.type});
  }
  return entries;
}

const std::vector<std::string> table_order = {
    "Moveto", "Move",   "Rotate",    "GetTime",   "ScheduleTask", "DeleteTask", "MoveCamera",
    "TurnCamera", "EventLoop", "RefreshDisplay", "GetArea", "PopMsg", "GetKey", "typeof",
    "gc",     "newvector", "newstring", "sizeof", "fopen", "fclose", "getc", "putc", "print", "getarg", "system",
    "SaveWorld", "PollKey", "GetMouse", "GetSelected", "PickObject", "BindKey", "BindControl", "Unbind"};

// True for the places of the host's names: its world natives first, its
// others after the language's built-ins.
bool host_place(size_t i) {
  return i < static_cast<size_t>(KEX_HOST_WORLD_COUNT) ||
         i >= table_order.size() - static_cast<size_t>(KEX_HOST_NATIVE_COUNT - KEX_HOST_WORLD_COUNT);
}

// Without a host the world names keep their places as declared functions,
// so every built-in has the same place in the table as with one.
TEST(KexHost, TableOrderWithoutAHost) {
  fresh_start();
  std::vector<std::pair<std::string, int>> entries = builtin_entries();
  ASSERT_EQ(entries.size(), table_order.size());
  for (size_t i = 0; i < entries.size(); i++) {
    EXPECT_EQ(entries[i].first, table_order[i]) << i;
    EXPECT_EQ(entries[i].second, host_place(i) ? KEX_NIL : KEX_CODE) << i;
  }
  RunResult r = run_program("main() { GetTime(); }");
  EXPECT_FALSE(r.ran);
  EXPECT_EQ(run_log(r.log), "Error: Call to non-procedure, Type NIL\n");
}

int32_t host_calls = 0;
void host_time(int32_t argc) {
  host_calls++;
  kex_check_argc(argc, 0);
  kex_give_result(argc, kex_integer(4321));
}

// A host native registered before the start takes its own place; only host
// names can be registered.
TEST(KexHost, HostNativeIsCalledFromItsPlace) {
  EXPECT_FALSE(kex_host_register("print", host_time));
  EXPECT_FALSE(kex_host_register("NoSuchName", host_time));
  ASSERT_TRUE(kex_host_register("GetTime", host_time));
  fresh_start();
  ASSERT_TRUE(kex_host_register("GetTime", nullptr));
  std::vector<std::pair<std::string, int>> entries = builtin_entries();
  ASSERT_EQ(entries.size(), table_order.size());
  EXPECT_EQ(entries[3].first, "GetTime");
  EXPECT_EQ(entries[3].second, KEX_CODE);
  host_calls = 0;
  RunResult r = run_program("main() { print(GetTime() + 1); }");
  EXPECT_TRUE(r.ran) << r.log;
  EXPECT_EQ(r.output, "4322");
  EXPECT_EQ(host_calls, 1);
  fresh_start();
}

// Each place a host names a native by holds that native's name, and a
// function registered by place is the one that name's slot calls.
TEST(KexHost, PlacesNameTheirNatives) {
  const std::pair<KexHostNative, const char*> places[] = {
      {KEX_HOST_MOVETO, "Moveto"},         {KEX_HOST_MOVE, "Move"},
      {KEX_HOST_ROTATE, "Rotate"},         {KEX_HOST_GETTIME, "GetTime"},
      {KEX_HOST_SCHEDULETASK, "ScheduleTask"}, {KEX_HOST_DELETETASK, "DeleteTask"},
      {KEX_HOST_MOVECAMERA, "MoveCamera"}, {KEX_HOST_TURNCAMERA, "TurnCamera"},
      {KEX_HOST_EVENTLOOP, "EventLoop"},   {KEX_HOST_REFRESHDISPLAY, "RefreshDisplay"},
      {KEX_HOST_GETAREA, "GetArea"},       {KEX_HOST_POPMSG, "PopMsg"},
      {KEX_HOST_GETKEY, "GetKey"},         {KEX_HOST_SAVEWORLD, "SaveWorld"},
      {KEX_HOST_POLLKEY, "PollKey"},       {KEX_HOST_GETMOUSE, "GetMouse"},
      {KEX_HOST_GETSELECTED, "GetSelected"}, {KEX_HOST_PICKOBJECT, "PickObject"},
      {KEX_HOST_BINDKEY, "BindKey"},       {KEX_HOST_BINDCONTROL, "BindControl"},
      {KEX_HOST_UNBIND, "Unbind"},
  };
  ASSERT_EQ(std::size(places), static_cast<size_t>(KEX_HOST_NATIVE_COUNT));
  for (const auto& [place, name] : places) EXPECT_STREQ(kex_host_native_names[place], name) << place;
  kex_host_register(KEX_HOST_GETTIME, host_time);
  EXPECT_EQ(kex_host_function(KEX_HOST_GETTIME), &host_time);
  EXPECT_EQ(kex_host_function(KEX_HOST_MOVE), nullptr);
  kex_host_register(KEX_HOST_GETTIME, nullptr);
  EXPECT_EQ(kex_host_function(KEX_HOST_GETTIME), nullptr);
}

// The host's marker keeps a value alive through a collection and follows it
// when compaction moves its block.
KexValue host_root;
void mark_host_root(void (*mark)(KexValue*)) { mark(&host_root); }

TEST(KexHost, HostRootIsKeptAndFollowed) {
  fresh_start();
  kex_host_set_root_marker(mark_host_root);
  for (int i = 0; i < 50; i++) kex_string_from_c("garbage before the root");
  host_root = kex_ref(KEX_STRING, kex_string_from_c("kept by the host"));
  KexBlock* before = host_root.block;
  kex_collect();
  char text[40];
  EXPECT_NE(host_root.block, before);
  EXPECT_STREQ(kex_string_to_c(text, sizeof text, &host_root), "kept by the host");
  kex_host_set_root_marker(nullptr);
  host_root = kex_nil();
  fresh_start();
}

}  // namespace
