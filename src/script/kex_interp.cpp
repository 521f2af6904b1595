// KEX bytecode interpreter: the dispatch loop, frames, calls and sends, and the entries from outside.
#include "script/kex_interp.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "script/kex_builtins.h"
#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_listing.h"
#include "script/kex_opcodes.h"
#include "platform/script_break.h"

KexVector* kex_code_register = nullptr;
uint8_t* kex_bytecode_start = nullptr;
uint8_t* kex_pc = nullptr;
KexValue* kex_fp = nullptr;
int64_t kex_step_budget = 0;

// Branch hints for the fused steps: their tests are expected to pass,
// and the code that follows a passing test is laid out straight on.
#define KEX_LIKELY(x) __builtin_expect(!!(x), 1)
#define KEX_UNLIKELY(x) __builtin_expect(!!(x), 0)

// The break key's poll at a taken branch or a call: the window is kept
// alive, and a break stops the script with an error.
static void poll_break() {
  if (script_break_poll()) kex_error("Script stopped by Ctrl+Break");
}


// Longest selector text a send looks up.
constexpr int SELECTOR_CHARS = 50;

// The method cache of SEND: (class block, selector string block) -> the
// entry found along the class chain, and for a method of script code its
// code vector and bytecode as they were when the line was filled (a send
// checks the entry still holds that code). Blocks keep their addresses
// between collections and the entries of a class chain only grow by new
// entries, so the cache is emptied after each collection and each new
// entry.
constexpr int SEND_CACHE_BITS = 9;
constexpr int SEND_CACHE_SIZE = 1 << SEND_CACHE_BITS;
struct SendCacheLine {
  KexBlock* klass;
  KexBlock* selector;
  KexEntry* entry;
  KexVector* code;  // the entry's BYTECODE when filled, else null
  uint8_t* start;   // the first bytecode byte of code
};
static SendCacheLine send_cache[SEND_CACHE_SIZE];

// The cache of send sites: the SEND at a place in bytecode, with the
// class and selector it last met there, and that send's line of
// send_cache copied. Its line is found from the place alone, known before
// the receiver's class is read, so the method's bytecode is at hand as
// soon as the class is seen to be the same. Bytecode stays in place
// between collections: the sites are emptied with send_cache.
constexpr int SEND_SITE_BITS = 8;
constexpr int SEND_SITE_SIZE = 1 << SEND_SITE_BITS;
struct SendSite {
  const uint8_t* site;  // the SEND's operand byte
  SendCacheLine line;
};
static SendSite send_sites[SEND_SITE_SIZE];

// Loop steps recognised once: the step "TREF k, INC, TSET k, DEC, BR test"
// (or its mirror) whose test is "TREF k, PUSH, load, comparison, BRT or
// BRF", keyed by the address of the step's TREF operand. The entries point
// into bytecode, which stays in place and unchanged between collections,
// so they are emptied with the send cache.
constexpr int STEP_MEMO_SIZE = 64;
struct StepMemo {
  const uint8_t* site;   // the operand byte of the step's TREF
  uint8_t* test;         // the first byte of the test
  uint8_t* taken;        // where the test's branch goes when taken
  uint32_t delta;        // 1 for INC, all ones for DEC
  uint8_t load[2];       // the test's load instruction: opcode and operand
  uint8_t compare;       // the test's comparison
  uint8_t branch;        // OP_BRT or OP_BRF
  // A body of one of the shapes of LoopBody, with its loads temporaries or
  // literals: the loop then runs body and step together.
  uint8_t body;               // a LoopBody
  uint8_t target;             // a, or the vector v
  uint8_t operands[3][2];     // the loads after it: opcode and operand
  uint8_t inner, outer;       // the operators
};

// Loop bodies run together with their step (each followed by BR step):
enum LoopBody : uint8_t {
  BODY_NONE = 0,
  // TREF a, PUSH, load b, PUSH, load c, operator, arithmetic operator,
  // TSET a: a = a op (b op c).
  BODY_ACCUMULATE = 1,
  // TREF v, PUSH, load i, PUSH, load x, PUSH, load y, operator, VSET:
  // v[i] = x op y.
  BODY_STORE = 2,
  // TREF a, PUSH, load v, PUSH, load i, VREF, arithmetic operator, TSET a:
  // a = a op v[i].
  BODY_ELEMENT = 3,
};
static StepMemo step_memo[STEP_MEMO_SIZE];
// Whether a line of the send cache has been filled since it was last
// emptied. Entries are made by the hundred while the built-ins are entered
// and while a program is compiled, before any send has run: emptying the
// cache is then skipped instead of clearing its lines each time (its pages
// stay untouched until sends run).
static bool sends_remembered = false;

static inline StepMemo* step_memo_line(const uint8_t* site) {
  uintptr_t a = reinterpret_cast<uintptr_t>(site);
  return &step_memo[(a ^ (a >> 6)) & (STEP_MEMO_SIZE - 1)];
}

void kex_forget_sends() {
  if (sends_remembered) {
    memset(send_cache, 0, sizeof send_cache);
    memset(send_sites, 0, sizeof send_sites);
  }
  sends_remembered = false;
  memset(step_memo, 0, sizeof step_memo);
}

// The line of (klass, selector). Every selector literal of a program is a
// block of its own, and those of one function lie a few dozen bytes apart:
// the selector's address is spread over the lines by a multiplication
// (it is at hand early, from the literal), and the class, read last,
// through its address alone.
static inline uint32_t send_cache_index(KexBlock* klass, KexBlock* selector) {
  uint64_t s = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(selector)) * 0x9E3779B97F4A7C15ull;
  uint64_t k = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(klass)) >> 4;
  return static_cast<uint32_t>((s >> (64 - SEND_CACHE_BITS)) ^ k) & (SEND_CACHE_SIZE - 1);
}

// Writes a whole value with one 16-byte store. Values are copied with
// 16-byte loads, and a load that spans several smaller stores cannot take
// its data from the store buffer; so every value the loop makes is written
// in one piece.
static inline void put_value(KexValue* v, int16_t type, uint64_t payload) {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v),
                   _mm_set_epi64x(static_cast<long long>(payload), static_cast<long long>(static_cast<uint16_t>(type))));
#else
  v->type = type;
  v->block = nullptr;
  v->integer = static_cast<int32_t>(payload);
#endif
}
static inline void put_integer(KexValue* v, int32_t n) {
#ifdef __SSE2__
  _mm_storeu_si128(reinterpret_cast<__m128i*>(v),
                   _mm_unpacklo_epi64(_mm_cvtsi32_si128(KEX_INTEGER), _mm_cvtsi32_si128(n)));
#else
  put_value(v, KEX_INTEGER, static_cast<uint32_t>(n));
#endif
}
static inline void put_nil(KexValue* v) { put_value(v, KEX_NIL, 0); }

// Writes a frame word: a type, the number in aux and a reference (null
// for an INTEGER, whose number is then also its payload). The frame words
// are read field by field, never copied as whole values, so two 8-byte
// stores are as good as one 16-byte store and need no vector register to
// build.
static_assert(sizeof(KexValue) == 16 && offsetof(KexValue, type) == 0 && offsetof(KexValue, aux) == 4 &&
                  offsetof(KexValue, integer) == 8,
              "put_frame_word writes a value as two 8-byte words");
static inline void put_frame_word(KexValue* v, int16_t type, int32_t aux, uint64_t payload) {
  uint64_t words[2] = {static_cast<uint16_t>(type) | (static_cast<uint64_t>(static_cast<uint32_t>(aux)) << 32),
                       payload};
  memcpy(v, words, sizeof words);
}

// The number a frame word keeps in aux, read as the word's first 8 bytes
// were stored (a load of the same place and size as the store takes its
// data from the store at once, which a load of aux alone may not).
static inline int32_t frame_number(const KexValue* v) {
  uint64_t word;
  memcpy(&word, v, sizeof word);
  return static_cast<int32_t>(word >> 32);
}

// The three words of a call's frame at sp: the argument count, the link to
// the caller's frame (as its distance from the stack's top) with the
// caller's bytecode string, and the return offset with the caller's code
// vector.
static inline void put_call_frame(KexValue* sp, int32_t argc, int32_t link, KexVector* caller, uint8_t* caller_start,
                                  int32_t ret) {
  put_frame_word(&sp[FRAME_ARGC], KEX_INTEGER, 0, static_cast<uint32_t>(argc));
  put_frame_word(&sp[FRAME_LINK], KEX_STRING, link,
                 reinterpret_cast<uintptr_t>(caller_start) - offsetof(KexString, bytes));
  put_frame_word(&sp[FRAME_RETURN], KEX_BYTECODE, ret, reinterpret_cast<uintptr_t>(caller));
}

// Writes the note and reports "Bad argument type", naming the expected type
// by its text.
[[noreturn]] static void bad_argument_text(int32_t offset, const char* expected) {
  int32_t pc_offset = kex_code_register != nullptr && kex_bytecode_start != nullptr ? static_cast<int32_t>(kex_pc - kex_bytecode_start) : 0;
  kex_note("PC: %04x, Offset %d, Type %s, Expected %s", static_cast<unsigned>(pc_offset) & 0xffffu, offset,
           kex_type_name(kex_sp[offset].type), expected);
  kex_error("Bad argument type");
}

void kex_bad_argument(int32_t offset, int16_t expected) {
  char name[16];
  strncpy(name, kex_type_name(expected), sizeof name - 1);
  name[sizeof name - 1] = 0;
  bad_argument_text(offset, name);
}

// Text of a selector string: at most SELECTOR_CHARS characters, ending at
// a zero byte. Returns its length.
static int32_t selector_text(char* buffer, const KexValue* selector) {
  kex_string_to_c(buffer, SELECTOR_CHARS + 1, selector);
  return static_cast<int32_t>(strlen(buffer));
}

// The entry of the selector along the class chain starting at klass, or
// null.
static KexEntry* find_method(KexValue klass, const char* text, int32_t length) {
  while (klass.type == KEX_CLASS) {
    KexClass* c = kex_as_class(klass);
    KexValue v = kex_as_dictionary(c->functions)->first;
    while (v.type != KEX_NIL) {
      KexEntry* e = kex_as_entry(v);
      const KexString* key = kex_as_string(e->key);
      if (key->length == length && memcmp(key->bytes, text, static_cast<size_t>(length)) == 0) return e;
      v = e->next;
    }
    klass = c->base;
  }
  return nullptr;
}

// ADD when the two top values are not both integers: strings join with
// strings and with integers (as one byte); any other right operand leaves
// the left one. Works on kex_sp.
static void add_values() {
  KexValue* sp = kex_sp;
  int16_t lt = sp[1].type, rt = sp[0].type;
  if (lt == KEX_INTEGER) {
    if (rt != KEX_STRING) {
      kex_sp++;
      return;
    }
    int32_t n = 1 + kex_as_string(sp[0])->length;
    if (n > KEX_MAX_COUNT) kex_error("String too long");
    KexString* s = kex_new_string_unfilled(n);
    sp = kex_sp;
    s->bytes[0] = static_cast<uint8_t>(sp[1].integer);
    memcpy(s->bytes + 1, kex_as_string(sp[0])->bytes, static_cast<size_t>(n - 1));
    sp[1] = kex_ref(KEX_STRING, s);
    kex_sp++;
    return;
  }
  if (lt == KEX_STRING) {
    int32_t left = kex_as_string(sp[1])->length;
    int32_t n;
    if (rt == KEX_INTEGER) n = left + 1;
    else if (rt == KEX_STRING) n = left + kex_as_string(sp[0])->length;
    else {
      kex_sp++;
      return;
    }
    if (n > KEX_MAX_COUNT) kex_error("String too long");
    KexString* s = kex_new_string_unfilled(n);
    sp = kex_sp;
    memcpy(s->bytes, kex_as_string(sp[1])->bytes, static_cast<size_t>(left));
    if (rt == KEX_INTEGER) s->bytes[left] = static_cast<uint8_t>(sp[0].integer);
    else memcpy(s->bytes + left, kex_as_string(sp[0])->bytes, static_cast<size_t>(n - left));
    sp[1] = kex_ref(KEX_STRING, s);
    kex_sp++;
    return;
  }
  bad_argument_text(1, "INTEGER or STRING");
}

// The integer operators as the fused steps apply them: the result
// of left op right in *result; 1 for an arithmetic operator, 2 for a
// comparison, 0 if op is no integer operator.
__attribute__((always_inline)) static inline int fold_integers(uint8_t op, int32_t a, int32_t b, int32_t* result) {
  // The commonest operators are tested first with plain branches: a jump
  // table here would be one indirect jump per fused step shared by every
  // site, which predicts poorly.
  if (op == OP_ADD) {
    *result = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    return 1;
  }
  if (op == OP_LT) {
    *result = a < b;
    return 2;
  }
  if (op < OP_ADD || op > OP_GT) return 0;
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case OP_ADD: *result = static_cast<int32_t>(ua + ub); return 1;
    case OP_SUB: *result = static_cast<int32_t>(ua - ub); return 1;
    case OP_MUL: *result = static_cast<int32_t>(ua * ub); return 1;
    case OP_DIV: *result = b == 0 ? 0 : b == -1 ? static_cast<int32_t>(0u - ua) : a / b; return 1;
    case OP_REM: *result = b == 0 || b == -1 ? 0 : a % b; return 1;
    case OP_BAND: *result = a & b; return 1;
    case OP_BOR: *result = a | b; return 1;
    case OP_BXOR: *result = a ^ b; return 1;
    case OP_SHL: *result = static_cast<int32_t>(ua << (b & 31)); return 1;
    case OP_SHR: *result = a >> (b & 31); return 1;
    case OP_LT: *result = a < b; return 2;
    case OP_LE: *result = a <= b; return 2;
    case OP_EQ: *result = a == b; return 2;
    case OP_NE: *result = a != b; return 2;
    case OP_GE: *result = a >= b; return 2;
    case OP_GT: *result = a > b; return 2;
    default: return 0;
  }
}

// The little-endian branch word at p.
static inline uint32_t branch_word(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint16_t w;
  memcpy(&w, p, sizeof w);
  return w;
#else
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
#endif
}

// Temporary n of the frame at fp (the temporaries lie below the frame).
static inline KexValue* temporary(KexValue* fp, uint8_t n) {
  return reinterpret_cast<KexValue*>(reinterpret_cast<char*>(fp) - sizeof(KexValue) * (static_cast<size_t>(n) + 1));
}

// Slot n of this (argument argc - 1) of the frame at fp, when this is an
// object that has the slot; else null (MREF and MSET then report why).
static inline KexValue* member_slot(KexValue* fp, uint8_t n) {
  int32_t argc = fp[FRAME_ARGC].integer;
  if (argc <= 0) return nullptr;
  const KexValue& self = fp[FRAME_ARGS + argc - 1];
  if (self.type != KEX_OBJECT) return nullptr;
  KexObject* o = kex_as_object(self);
  return n < o->header.slot_count ? &o->slots[n] : nullptr;
}

// The value a load instruction at p would put in the accumulator, for the
// fused steps: TREF, LIT, REF, AREF of an argument that exists, or MREF of
// a slot this has; null for anything else.
static inline const KexValue* simple_operand(const uint8_t* p, KexValue* fp, KexValue* lits) {
  // A switch, which the compiler makes a short tree of tests: every kind
  // of load is told apart in two or three of them.
  switch (p[0]) {
    case OP_TREF: return temporary(fp, p[1]);
    case OP_LIT: return &lits[p[1]];
    case OP_AREF: return p[1] < fp[FRAME_ARGC].integer ? &fp[FRAME_ARGS + p[1]] : nullptr;
    case OP_REF: return &kex_as_entry(lits[p[1]])->value;
    case OP_MREF: return member_slot(fp, p[1]);
    default: return nullptr;
  }
}

// Lists the instruction at pc before it runs (execution trace).
static void trace_instruction() {
  KexValue* slot = kex_push(kex_ref(KEX_BYTECODE, kex_code_register));
  kex_list_instruction(slot, static_cast<int32_t>(kex_pc - kex_bytecode_start));
  kex_pop();
}

// --- fused steps -------------------------------------------------------------
//
// A fused step runs a short run of instructions that loops and expressions
// compile to (a load and an operator, a loop's increment and test, a vector
// read or store) as one step of the dispatch loop. Each fused step only
// reads until everything it does is known to succeed; when anything could
// fail it is not taken and the instructions run one at a time, so the
// results and the errors are those of the single instructions. The helpers
// below take the loop's registers by reference and are always inlined into
// the loop; they are used only when the execution trace is off.

#define KEX_FUSED __attribute__((always_inline)) static inline

// fold_integers for an operand pushed as an argument, which is most often
// a count down (n - 1) when it is not a sum.
KEX_FUSED int fold_argument(uint8_t op, int32_t a, int32_t b, int32_t* result) {
  if (op == OP_SUB) {
    *result = static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    return 1;
  }
  return fold_integers(op, a, b, result);
}

// Exits of a fused step that starts at PUSH.
enum : int { FUSED_NOT_TAKEN = 0, FUSED_DONE = 1, FUSED_THEN_CALL = 2, FUSED_THEN_SEND = 3 };

// Writes the loop's registers back before an error report.
KEX_FUSED void save_registers(KexValue* sp, uint8_t* pc, KexValue* fp) {
  kex_sp = sp;
  kex_pc = pc;
  kex_fp = fp;
}

// The break key's poll when it is due.
KEX_FUSED void poll_step(KexValue* sp, uint8_t* pc, KexValue* fp) {
  if (KEX_UNLIKELY(script_poll_due.load(std::memory_order_relaxed) != 0)) {
    save_registers(sp, pc, fp);
    poll_break();
  }
}

// One branch or call of script code counted against the step limit.
template <bool Counting>
KEX_FUSED void count_only(KexValue* sp, uint8_t* pc, KexValue* fp) {
  if (Counting && kex_step_budget != 0 && --kex_step_budget == 0) {
    save_registers(sp, pc, fp);
    kex_error("Step limit reached");
  }
}

// A call or a loop's step: the poll and the count.
template <bool Counting>
KEX_FUSED void count_step(KexValue* sp, uint8_t* pc, KexValue* fp) {
  poll_step(sp, pc, fp);
  count_only<Counting>(sp, pc, fp);
}

// A branch taken from pc (within its instruction) to target, counted
// against the step limit as every branch is. The break key is polled only
// on a branch back: code that only runs forward reaches its end or a
// call, which polls, within the length of its function.
template <bool Counting>
KEX_FUSED void count_branch(KexValue* sp, uint8_t* pc, KexValue* fp, const uint8_t* target) {
  if (target < pc) poll_step(sp, pc, fp);
  count_only<Counting>(sp, pc, fp);
}

// "Stack overflow" unless n more values fit.
KEX_FUSED void stack_room(KexValue* sp, uint8_t* pc, KexValue* fp, KexValue* base, int32_t n) {
  if (sp - n < base) {
    save_registers(sp, pc, fp);
    kex_stack_overflow();
  }
}

// After a comparison whose integer result r is in the accumulator: a BRF
// or BRT at pc is taken at once, as it would be on its own. The new pc.
template <bool Counting>
KEX_FUSED uint8_t* fused_branch(uint8_t* pc, uint8_t* start, int32_t r, KexValue* sp, KexValue* fp) {
  if (*pc == OP_BRF || *pc == OP_BRT) {
    if ((r != 0) == (*pc == OP_BRT)) {
      uint8_t* target = start + branch_word(pc + 1);
      count_branch<Counting>(sp, pc, fp, target);
      return target;
    }
    return pc + 3;
  }
  return pc;
}

// An unconditional branch at pc at the end of a fused step (the end of a
// loop body or step) is followed at once.
template <bool Counting>
KEX_FUSED uint8_t* fused_follow_br(uint8_t* pc, uint8_t* start, KexValue* sp, KexValue* fp) {
  if (*pc == OP_BR) {
    uint8_t* target = start + branch_word(pc + 1);
    count_branch<Counting>(sp, pc, fp, target);
    return target;
  }
  return pc;
}

// After an operator whose integer result r is in the accumulator: a TSET
// at pc stores it at once (and a BR after it is followed).
template <bool Counting>
KEX_FUSED uint8_t* fused_store(uint8_t* pc, uint8_t* start, int32_t r, KexValue* sp, KexValue* fp) {
  if (KEX_LIKELY(*pc == OP_TSET)) {
    put_integer(temporary(fp, pc[1]), r);
    return fused_follow_br<Counting>(pc + 2, start, sp, fp);
  }
  // A member of this: count = count + n.
  if (*pc == OP_MSET) {
    KexValue* slot = member_slot(fp, pc[1]);
    if (slot != nullptr) {
      put_integer(slot, r);
      return pc + 2;
    }
  }
  return pc;
}

// After an operator of the kind fold_integers gave: a comparison's branch
// or an arithmetic result's store.
template <bool Counting>
KEX_FUSED uint8_t* fused_after(int kind, uint8_t* pc, uint8_t* start, int32_t r, KexValue* sp, KexValue* fp) {
  return kind == 2 ? fused_branch<Counting>(pc, start, r, sp, fp) : fused_store<Counting>(pc, start, r, sp, fp);
}

// PUSH, load a, PUSH, load b, integer operator: a op b pushed in one step.
// PUSH, load a, PUSH, load b, PUSH, load c, integer operator: a and
// (b op c) pushed in one step, as for the function and the argument of a
// call; a CALL that follows is taken at once.
//
// The first form with its two operands found (right may be null): taken
// when both are integers and pc[5] is an integer operator.
template <bool Counting>
KEX_FUSED int fused_push_pair(const KexValue* operand, const KexValue* right, KexValue*& sp, uint8_t*& pc,
                              KexValue* fp, uint8_t* start, KexValue* base) {
  if (!(right != nullptr && operand->type == KEX_INTEGER && right->type == KEX_INTEGER)) return FUSED_NOT_TAKEN;
  const int32_t a = operand->integer, b = right->integer;
  // The result r of an operator of the given kind pushed, and what
  // follows it taken; the last argument of a call: the call at once.
  auto push = [&](int kind, int32_t r) {
    stack_room(sp, pc, fp, base, 2);
    --sp;
    put_integer(&sp[0], r);
    pc = fused_after<Counting>(kind, pc + 6, start, r, sp, fp);
    return *pc == OP_CALL ? FUSED_THEN_CALL : FUSED_DONE;
  };
  // A count down and a test against a bound, the commonest of arguments
  // and tests, each with its kind known where it is pushed.
  const uint8_t op = pc[5];
  if (op == OP_SUB) return push(1, static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
  if (op == OP_LT) return push(2, a < b);
  int32_t r;
  int kind = fold_integers(op, a, b, &r);
  return kind != 0 ? push(kind, r) : FUSED_NOT_TAKEN;
}

template <bool Counting>
KEX_FUSED int fused_push_two(const KexValue* operand, KexValue*& sp, uint8_t*& pc, KexValue* fp, uint8_t* start,
                             KexValue* lits, KexValue* base) {
  const KexValue* right = simple_operand(pc + 3, fp, lits);
  int exit = fused_push_pair<Counting>(operand, right, sp, pc, fp, start, base);
  if (exit != FUSED_NOT_TAKEN) return exit;
  int32_t r;
  const KexValue* third;
  if (right != nullptr && pc[5] == OP_PUSH && right->type == KEX_INTEGER &&
      (third = simple_operand(pc + 6, fp, lits)) != nullptr && third->type == KEX_INTEGER &&
      fold_argument(pc[8], right->integer, third->integer, &r) != 0 && sp - 3 >= base) {
    sp -= 2;
    sp[1] = *operand;
    put_integer(&sp[0], r);
    pc += 9;
    return *pc == OP_CALL ? FUSED_THEN_CALL : FUSED_DONE;
  }
  return FUSED_NOT_TAKEN;
}

// PUSH, load i, VREF with a vector in the accumulator and i inside it: the
// element replaces the vector.
KEX_FUSED int fused_push_index(const KexValue* operand, KexValue* sp, uint8_t*& pc) {
  if (operand->type == KEX_INTEGER && sp[0].type == KEX_VECTOR) {
    int32_t index = static_cast<int16_t>(operand->integer);
    KexVector* v = kex_as_vector(sp[0]);
    if (index >= 0 && index < v->count) {
      sp[0] = v->values[index];
      pc += 3;
      return FUSED_DONE;
    }
  }
  return FUSED_NOT_TAKEN;
}

// PUSH, load b, integer operator with an integer in the accumulator: the
// two folded at once without pushing.
template <bool Counting>
KEX_FUSED int fused_push_operator(const KexValue* operand, KexValue* sp, uint8_t*& pc, KexValue* fp, uint8_t* start) {
  if (operand->type == KEX_INTEGER && sp[0].type == KEX_INTEGER) {
    int32_t r;
    int kind = fold_integers(pc[2], sp[0].integer, operand->integer, &r);
    if (kind != 0) {
      put_integer(&sp[0], r);
      pc = fused_after<Counting>(kind, pc + 3, start, r, sp, fp);
      return FUSED_DONE;
    }
  }
  return FUSED_NOT_TAKEN;
}

// PUSH at pc - 1 followed by a load (operand): the instruction after the
// load decides the shape first, as it is the same on every run of this
// PUSH while the operand types may vary. Not taken, the loaded value is
// pushed in one step; a SEND that follows it (the last argument of a
// send) is taken at once.
// After the receiver and the selector of a send were pushed, pc after
// them: a SEND there, or one argument's load and the SEND, are taken at once.
KEX_FUSED int fused_send_tail(KexValue*& sp, uint8_t*& pc, KexValue* fp, KexValue* lits, KexValue* base) {
  if (*pc == OP_SEND) return FUSED_THEN_SEND;
  if (pc[0] == OP_PUSH && pc[3] == OP_SEND && sp - 1 >= base) {
    const KexValue* argument = simple_operand(pc + 1, fp, lits);
    if (argument != nullptr) {
      --sp;
      sp[0] = *argument;
      pc += 3;
      return FUSED_THEN_SEND;
    }
  }
  return FUSED_DONE;
}

template <bool Counting>
KEX_FUSED int fused_push(const KexValue* operand, KexValue*& sp, uint8_t*& pc, KexValue* fp, uint8_t* start,
                         KexValue* lits, KexValue* base) {
  int exit;
  if (pc[2] == OP_PUSH) exit = fused_push_two<Counting>(operand, sp, pc, fp, start, lits, base);
  else if (pc[2] == OP_VREF) exit = fused_push_index(operand, sp, pc);
  else exit = fused_push_operator<Counting>(operand, sp, pc, fp, start);
  if (exit != FUSED_NOT_TAKEN) return exit;
  --sp;
  sp[0] = *operand;
  pc += 2;
  if (*pc == OP_SEND) return FUSED_THEN_SEND;
  // The receiver of a send, its selector after it.
  if (operand->type == KEX_OBJECT && pc[0] == OP_PUSH && pc[1] == OP_LIT && lits[pc[2]].type == KEX_STRING &&
      sp - 1 >= base) {
    --sp;
    sp[0] = lits[pc[2]];
    pc += 3;
    return fused_send_tail(sp, pc, fp, lits, base);
  }
  return FUSED_DONE;
}

// The loop's body at m->taken when it has one of the LoopBody shapes and
// branches back to the step at site.
static inline void memo_body(StepMemo* m, const uint8_t* site, const uint8_t* start) {
  const uint8_t* b = m->taken;
  auto simple = [](uint8_t op) { return op == OP_TREF || op == OP_LIT; };
  auto kind_of = [](uint8_t op) {
    int32_t r;
    return fold_integers(op, 0, 1, &r);
  };
  auto back_at = [&](int k) { return b[k] == OP_BR && start + branch_word(b + k + 1) == site - 1; };
  m->body = BODY_NONE;
  if (!(b[0] == OP_TREF && b[2] == OP_PUSH && simple(b[3]) && b[5] == OP_PUSH && simple(b[6]))) return;
  if (kind_of(b[8]) != 0 && kind_of(b[9]) == 1 && b[10] == OP_TSET && b[11] == b[1] && back_at(12))
    m->body = BODY_ACCUMULATE;
  else if (b[8] == OP_PUSH && simple(b[9]) && kind_of(b[11]) != 0 && b[12] == OP_VSET && back_at(13))
    m->body = BODY_STORE;
  else if (b[8] == OP_VREF && kind_of(b[9]) == 1 && b[10] == OP_TSET && b[11] == b[1] && back_at(12))
    m->body = BODY_ELEMENT;
  else
    return;
  m->target = b[1];
  m->operands[0][0] = b[3];
  m->operands[0][1] = b[4];
  m->operands[1][0] = b[6];
  m->operands[1][1] = b[7];
  m->operands[2][0] = b[9];
  m->operands[2][1] = b[10];
  m->inner = m->body == BODY_ACCUMULATE ? b[8] : m->body == BODY_STORE ? b[11] : b[9];
  m->outer = m->body == BODY_ACCUMULATE ? b[9] : 0;
}

// The value of a remembered load: a temporary or a literal.
static inline KexValue* memo_operand(const uint8_t* load, KexValue* fp, KexValue* lits) {
  return load[0] == OP_TREF ? temporary(fp, load[1]) : &lits[load[1]];
}

// Where the values of m's body lie (temporaries of the frame and literals):
// the same on every run of the loop, so found once for all of them.
struct BodyValues {
  KexValue* a;        // the target
  const KexValue* b;  // the first two loads
  const KexValue* c;
  const KexValue* y;  // the third load of a store body
};

static inline BodyValues body_values(const StepMemo* m, KexValue* fp, KexValue* lits) {
  return {temporary(fp, m->target), memo_operand(m->operands[0], fp, lits), memo_operand(m->operands[1], fp, lits),
          m->body == BODY_STORE ? memo_operand(m->operands[2], fp, lits) : nullptr};
}

// One run of the body of m, of shape BODY (m->body), as its fused step
// would run it; false (and nothing changed) when a value is not of the
// types that step takes.
template <int BODY>
KEX_FUSED bool run_body(const StepMemo* m, const BodyValues& values, int32_t* value) {
  KexValue* a = values.a;
  const KexValue* b = values.b;
  const KexValue* c = values.c;
  int32_t r = 0;
  if (BODY == BODY_ACCUMULATE) {
    if (!(a->type == KEX_INTEGER && b->type == KEX_INTEGER && c->type == KEX_INTEGER)) return false;
    int32_t inner = 0;
    fold_integers(m->inner, b->integer, c->integer, &inner);
    fold_integers(m->outer, a->integer, inner, &r);
    put_integer(a, r);
  } else if (BODY == BODY_STORE) {
    const KexValue* y = values.y;
    if (!(a->type == KEX_VECTOR && b->type == KEX_INTEGER && c->type == KEX_INTEGER && y->type == KEX_INTEGER))
      return false;
    KexVector* v = kex_as_vector(*a);
    int32_t index = static_cast<int16_t>(b->integer);
    if (!(index >= 0 && index < v->count)) return false;
    fold_integers(m->inner, c->integer, y->integer, &r);
    put_integer(&v->values[index], r);
  } else {
    if (!(a->type == KEX_INTEGER && b->type == KEX_VECTOR && c->type == KEX_INTEGER)) return false;
    const KexVector* v = kex_as_vector(*b);
    int32_t index = static_cast<int16_t>(c->integer);
    if (!(index >= 0 && index < v->count && v->values[index].type == KEX_INTEGER)) return false;
    fold_integers(m->inner, a->integer, v->values[index].integer, &r);
    put_integer(a, r);
  }
  *value = r;
  return true;
}

// The loop's step on the counter and its test against the bound: the
// counter moved, the test's result in *test, and true while the test
// keeps the loop going.
static inline bool step_and_test(const StepMemo* m, int32_t* counter, int32_t bound, int32_t* test) {
  *counter = static_cast<int32_t>(static_cast<uint32_t>(*counter) + m->delta);
  fold_integers(m->compare, *counter, bound, test);
  return (*test != 0) == (m->branch == OP_BRT);
}

// The loop of a known step whose body has a LoopBody shape, entered with
// the test just passed (its result in the accumulator): body, step and
// test run together, as the fused steps would run them one after the
// other, until the test fails (pc after the test's branch) or a type or
// index is not one those steps take (pc where the instructions go on one
// at a time). Only without a step limit.
template <int BODY>
KEX_FUSED void run_loop_body_of(const StepMemo* m, KexValue* t, const KexValue* right, KexValue* sp, uint8_t*& pc,
                                KexValue* fp, KexValue* lits) {
  const BodyValues values = body_values(m, fp, lits);
  for (;;) {
    int32_t value;
    if (!run_body<BODY>(m, values, &value)) return;
    if (!(t->type == KEX_INTEGER && right->type == KEX_INTEGER)) {
      put_integer(&sp[0], value);
      pc = const_cast<uint8_t*>(m->site) - 1;
      return;
    }
    int32_t test = 0;
    bool on = step_and_test(m, &t->integer, right->integer, &test);
    if (!on) {
      put_integer(&sp[0], test);
      pc = m->test + 9;
      return;
    }
  }
}

// The values an accumulating loop keeps in registers: whether the body's
// operands are the counter, their values when they are not, the bound, and
// the target and the counter as they go; the test's result at the end.
struct AccumulateTurns {
  bool b_counter, c_counter;
  int32_t b0, c0, bound;
  int32_t target, counter, test;
};

// The turns of an accumulating loop until its test fails. INNER, OUTER and
// COMPARE are its operators when known (else 0, and they are read from m).
template <uint8_t INNER, uint8_t OUTER, uint8_t COMPARE>
static inline void accumulate_turns(const StepMemo* m, AccumulateTurns* turns) {
  const uint8_t inner_op = INNER != 0 ? INNER : m->inner;
  const uint8_t outer_op = OUTER != 0 ? OUTER : m->outer;
  const uint8_t compare_op = COMPARE != 0 ? COMPARE : m->compare;
  const bool go_on_if_true = m->branch == OP_BRT;
  const uint32_t delta = m->delta;
  const AccumulateTurns k = *turns;
  int32_t target = k.target, counter = k.counter;
  for (;;) {
    int32_t inner = 0, r = 0, test = 0;
    fold_integers(inner_op, k.b_counter ? counter : k.b0, k.c_counter ? counter : k.c0, &inner);
    fold_integers(outer_op, target, inner, &r);
    target = r;
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + delta);
    fold_integers(compare_op, counter, k.bound, &test);
    if ((test != 0) != go_on_if_true) {
      turns->target = target;
      turns->counter = counter;
      turns->test = test;
      return;
    }
  }
}

// An accumulating body whose values stay where the loop leaves them: the
// target, the counter and the bound are three different integers, and
// the body's operands are the counter or values the loop does not write.
// Its runs then keep the target and the counter in registers, written
// back when the test fails; everything else is as run_loop_body_of runs
// it. False (nothing done) when the values are not of that kind.
static bool run_accumulate_in_registers(const StepMemo* m, KexValue* t, const KexValue* right, KexValue* sp,
                                        uint8_t*& pc, KexValue* fp, KexValue* lits) {
  const BodyValues v = body_values(m, fp, lits);
  KexValue* a = v.a;
  if (a == t || right == a || right == t || v.b == a || v.c == a) return false;
  if (!(a->type == KEX_INTEGER && t->type == KEX_INTEGER && right->type == KEX_INTEGER &&
        v.b->type == KEX_INTEGER && v.c->type == KEX_INTEGER))
    return false;
  AccumulateTurns turns = {v.b == t, v.c == t, v.b->integer, v.c->integer, right->integer, a->integer, t->integer, 0};
  // The commonest loop, a sum of a counter's operation with a bound below
  // it, has its operators known in its own copy of the turns, which then
  // run with no test of an operator.
  if (m->outer == OP_ADD && m->compare == OP_LT) {
    switch (m->inner) {
      case OP_BAND: accumulate_turns<OP_BAND, OP_ADD, OP_LT>(m, &turns); break;
      case OP_BOR: accumulate_turns<OP_BOR, OP_ADD, OP_LT>(m, &turns); break;
      case OP_BXOR: accumulate_turns<OP_BXOR, OP_ADD, OP_LT>(m, &turns); break;
      case OP_ADD: accumulate_turns<OP_ADD, OP_ADD, OP_LT>(m, &turns); break;
      case OP_SUB: accumulate_turns<OP_SUB, OP_ADD, OP_LT>(m, &turns); break;
      case OP_MUL: accumulate_turns<OP_MUL, OP_ADD, OP_LT>(m, &turns); break;
      default: accumulate_turns<0, OP_ADD, OP_LT>(m, &turns); break;
    }
  } else {
    accumulate_turns<0, 0, 0>(m, &turns);
  }
  put_integer(a, turns.target);
  t->integer = turns.counter;
  put_integer(&sp[0], turns.test);
  pc = m->test + 9;
  return true;
}

// Out of line: it runs once per entry into a loop, and keeps the three
// loops out of the interpreter's own. Returns the new pc: the loop's pc
// stays a register of the dispatch loop, which it could not if its address
// were passed to a function that is not inlined.
[[gnu::noinline]] static uint8_t* run_loop_body(const StepMemo* m, KexValue* t, const KexValue* right, KexValue* sp,
                                                KexValue* fp, KexValue* lits, KexValue* base) {
  uint8_t* pc = m->taken;
  if (sp - 3 < base) return pc;
  // Each body shape has a loop of its own, so that the shape is tested
  // once per loop instead of once per run of the body.
  switch (m->body) {
    case BODY_ACCUMULATE:
      if (!run_accumulate_in_registers(m, t, right, sp, pc, fp, lits))
        run_loop_body_of<BODY_ACCUMULATE>(m, t, right, sp, pc, fp, lits);
      break;
    case BODY_STORE: run_loop_body_of<BODY_STORE>(m, t, right, sp, pc, fp, lits); break;
    default: run_loop_body_of<BODY_ELEMENT>(m, t, right, sp, pc, fp, lits); break;
  }
  return pc;
}

// The step "TREF k, INC, TSET k, DEC, BR test" (or its mirror) seen before
// at pc, the operand of its TREF: its shape is in the memo, only the types
// and the stack room are tested.
template <bool Counting>
KEX_FUSED bool fused_known_loop_step(KexValue* t, KexValue* sp, uint8_t*& pc, KexValue* fp, KexValue* lits,
                                     KexValue* base) {
  StepMemo* m = step_memo_line(pc);
  if (!(m->site == pc && KEX_LIKELY(t->type == KEX_INTEGER))) return false;
  int32_t old = t->integer;
  int32_t now = static_cast<int32_t>(static_cast<uint32_t>(old) + m->delta);
  t->integer = now;
  if (Counting) put_integer(&sp[0], old);
  count_step<Counting>(sp, pc, fp);
  const KexValue* right = simple_operand(m->load, fp, lits);
  if (KEX_LIKELY(right != nullptr && right->type == KEX_INTEGER && sp - 1 >= base)) {
    int32_t r = 0;
    fold_integers(m->compare, now, right->integer, &r);
    put_integer(&sp[0], r);
    if ((r != 0) == (m->branch == OP_BRT)) {
      count_step<Counting>(sp, pc, fp);
      if (!Counting && m->body != BODY_NONE) pc = run_loop_body(m, t, right, sp, fp, lits, base);
      else pc = m->taken;
    } else {
      pc = m->test + 9;
    }
    return true;
  }
  put_integer(&sp[0], old);
  pc = m->test;
  return true;
}

// The test a for loop's step branches back to (pc): "TREF k, PUSH, load,
// comparison" with the stepped temporary k (now its new value), run in the
// same step, and remembered for fused_known_loop_step when a BRT or BRF
// follows. False if the test has another shape.
template <bool Counting>
KEX_FUSED bool fused_loop_test(const uint8_t* site, uint8_t k, int32_t now, uint32_t delta, KexValue* sp,
                               uint8_t*& pc, KexValue* fp, uint8_t* start, KexValue* lits, KexValue* base) {
  if (!KEX_LIKELY(pc[0] == OP_TREF && pc[1] == k && pc[2] == OP_PUSH && sp - 1 >= base)) return false;
  const KexValue* right = simple_operand(pc + 3, fp, lits);
  int32_t r;
  if (!KEX_LIKELY(right != nullptr && right->type == KEX_INTEGER && fold_integers(pc[5], now, right->integer, &r) == 2))
    return false;
  if (pc[6] == OP_BRT || pc[6] == OP_BRF) {
    StepMemo* m = step_memo_line(site);
    m->site = site;
    m->test = pc;
    m->taken = start + branch_word(pc + 7);
    m->delta = delta;
    m->load[0] = pc[3];
    m->load[1] = pc[4];
    m->compare = pc[5];
    m->branch = pc[6];
    memo_body(m, site, start);
  }
  put_integer(&sp[0], r);
  pc = fused_branch<Counting>(pc + 6, start, r, sp, fp);
  return true;
}

// k++ and k-- of an integer temporary as a statement or an operand (TREF
// k, INC, TSET k, DEC and the mirror form) as one step; the step of a for
// loop goes on with the loop's test. The temporary stays an INTEGER: only
// its number changes.
template <bool Counting>
KEX_FUSED bool fused_increment(KexValue* t, KexValue* sp, uint8_t*& pc, KexValue* fp, uint8_t* start, KexValue* lits,
                               KexValue* base) {
  if (!((pc[1] == OP_INC || pc[1] == OP_DEC) && KEX_LIKELY(pc[2] == OP_TSET && pc[3] == pc[0] &&
                                                           pc[4] == (pc[1] == OP_INC ? OP_DEC : OP_INC) &&
                                                           t->type == KEX_INTEGER)))
    return false;
  const uint8_t* site = pc;
  int32_t old = t->integer;
  uint32_t delta = pc[1] == OP_INC ? 1u : 0xffffffffu;
  int32_t now = static_cast<int32_t>(static_cast<uint32_t>(old) + delta);
  uint8_t k = pc[0];
  t->integer = now;
  pc += 5;
  if (KEX_LIKELY(*pc == OP_BR)) {
    // The old value is the accumulator until the test runs; a run with a
    // step limit has it there when the limit is reached.
    if (Counting) put_integer(&sp[0], old);
    count_step<Counting>(sp, pc, fp);
    pc = start + branch_word(pc + 1);
    if (fused_loop_test<Counting>(site, k, now, delta, sp, pc, fp, start, lits, base)) return true;
  }
  put_integer(&sp[0], old);
  return true;
}

// TREF a, PUSH, load b, integer operator: a op b. TREF a, PUSH, load b,
// PUSH, load c, integer operator, integer operator: a op (b op c). Both
// integers throughout.
template <bool Counting>
KEX_FUSED bool fused_temporary_integers(const KexValue* t, const KexValue* right, KexValue* sp, uint8_t*& pc,
                                        KexValue* fp, uint8_t* start, KexValue* lits, KexValue* base) {
  int32_t r;
  int kind;
  if (pc[4] != OP_PUSH) {
    if ((kind = fold_integers(pc[4], t->integer, right->integer, &r)) != 0 && KEX_LIKELY(sp - 1 >= base)) {
      put_integer(&sp[0], r);
      pc = fused_after<Counting>(kind, pc + 5, start, r, sp, fp);
      return true;
    }
    return false;
  }
  const KexValue* third = simple_operand(pc + 5, fp, lits);
  int32_t m;
  if (KEX_LIKELY(third != nullptr && third->type == KEX_INTEGER &&
                 fold_integers(pc[7], right->integer, third->integer, &m) != 0 &&
                 (kind = fold_integers(pc[8], t->integer, m, &r)) != 0 && sp - 2 >= base)) {
    put_integer(&sp[0], r);
    pc = fused_after<Counting>(kind, pc + 9, start, r, sp, fp);
    return true;
  }
  return false;
}

// TREF a, PUSH, load v, PUSH, load c, VREF, integer operator with an
// integer a, a vector v, c inside it and an integer element: a op v[c].
template <bool Counting>
KEX_FUSED bool fused_temporary_element(const KexValue* t, const KexValue* right, KexValue* sp, uint8_t*& pc,
                                       KexValue* fp, uint8_t* start, KexValue* lits, KexValue* base) {
  const KexValue* third = simple_operand(pc + 5, fp, lits);
  if (!(third != nullptr && pc[7] == OP_VREF && third->type == KEX_INTEGER)) return false;
  int32_t index = static_cast<int16_t>(third->integer);
  const KexVector* v = kex_as_vector(*right);
  int32_t r;
  int kind;
  if (index >= 0 && index < v->count && v->values[index].type == KEX_INTEGER &&
      (kind = fold_integers(pc[8], t->integer, v->values[index].integer, &r)) != 0 && sp - 2 >= base) {
    put_integer(&sp[0], r);
    pc = fused_after<Counting>(kind, pc + 9, start, r, sp, fp);
    return true;
  }
  return false;
}

// TREF v, PUSH, load i, PUSH, load x [, PUSH, load y, integer operator],
// VSET with v a vector and i inside it: the store in one step.
template <bool Counting>
KEX_FUSED bool fused_element_store(const KexValue* t, const KexValue* right, KexValue* sp, uint8_t*& pc,
                                   KexValue* fp, uint8_t* start, KexValue* lits, KexValue* base) {
  int32_t index = static_cast<int16_t>(right->integer);
  KexVector* v = kex_as_vector(*t);
  const KexValue* x = simple_operand(pc + 5, fp, lits);
  if (!(index >= 0 && index < v->count && x != nullptr)) return false;
  if (pc[7] == OP_VSET && sp - 2 >= base) {
    KexValue value = *x;
    v->values[index] = value;
    sp[0] = value;
    pc = fused_follow_br<Counting>(pc + 8, start, sp, fp);
    return true;
  }
  int32_t r;
  if (pc[7] == OP_PUSH && x->type == KEX_INTEGER) {
    const KexValue* y = simple_operand(pc + 8, fp, lits);
    if (y != nullptr && y->type == KEX_INTEGER && fold_integers(pc[10], x->integer, y->integer, &r) != 0 &&
        pc[11] == OP_VSET && sp - 3 >= base) {
      put_integer(&v->values[index], r);
      put_integer(&sp[0], r);
      pc = fused_follow_br<Counting>(pc + 12, start, sp, fp);
      return true;
    }
  }
  return false;
}

// TREF t (pc at its operand), PUSH, load, ...: the shapes above by the
// types of the temporary and the load.
template <bool Counting>
KEX_FUSED int fused_temporary_operands(const KexValue* t, KexValue*& sp, uint8_t*& pc, KexValue* fp, uint8_t* start,
                                       KexValue* lits, KexValue* base) {
  auto done = [](bool taken) { return taken ? FUSED_DONE : FUSED_NOT_TAKEN; };
  const KexValue* right = simple_operand(pc + 2, fp, lits);
  if (!KEX_LIKELY(right != nullptr)) return FUSED_NOT_TAKEN;
  if (KEX_LIKELY(t->type == KEX_INTEGER && right->type == KEX_INTEGER))
    return done(fused_temporary_integers<Counting>(t, right, sp, pc, fp, start, lits, base));
  if (t->type == KEX_INTEGER && right->type == KEX_VECTOR && pc[4] == OP_PUSH)
    return done(fused_temporary_element<Counting>(t, right, sp, pc, fp, start, lits, base));
  if (t->type == KEX_VECTOR && right->type == KEX_INTEGER && pc[4] == OP_PUSH)
    return done(fused_element_store<Counting>(t, right, sp, pc, fp, start, lits, base));
  // An object and a selector: the receiver and the selector of a send.
  if (t->type == KEX_OBJECT && right->type == KEX_STRING && sp - 1 >= base) {
    sp[0] = *t;
    --sp;
    sp[0] = *right;
    pc += 4;
    return fused_send_tail(sp, pc, fp, lits, base);
  }
  return FUSED_NOT_TAKEN;
}

// --- sends ---------------------------------------------------------------------

// The cache line holding the method entry of a send to the receiver n
// slots below the top with the selector block: as found in the cache, else
// filled from a look-up along the class chain. "No method for selector
// '%s'" when no class has it.
static SendCacheLine* send_miss(KexValue* sp, uint8_t* pc, KexValue* fp, int32_t count, KexBlock* selector,
                                SendCacheLine* line) {
  KexBlock* klass = kex_as_object(sp[count])->class_value.block;
  char text[SELECTOR_CHARS + 1];
  KexValue sv = kex_ref(KEX_STRING, selector);
  int32_t length = selector_text(text, &sv);
  KexEntry* e = find_method(kex_as_object(sp[count])->class_value, text, length);
  if (e == nullptr) {
    save_registers(sp, pc, fp);
    kex_error("No method for selector '%s'", text);
  }
  sends_remembered = true;
  line->klass = klass;
  line->selector = selector;
  line->entry = e;
  line->code = e->value.type == KEX_BYTECODE ? kex_as_vector(e->value) : nullptr;
  line->start = line->code != nullptr ? kex_as_string(line->code->values[0])->bytes : nullptr;
  return line;
}
// The line of the send at pc (its operand byte read, pc after it): the
// site's own when it met the same class and selector last time, else the
// one of send_cache (found or filled), copied to the site.
static inline uint32_t send_site_index(const uint8_t* pc) {
  uint64_t a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pc)) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(a >> (64 - SEND_SITE_BITS));
}
[[gnu::noinline]] static const SendCacheLine* send_site_miss(KexValue* sp, uint8_t* pc, KexValue* fp, int32_t count,
                                                            KexBlock* selector, SendSite* site) {
  KexBlock* klass = kex_as_object(sp[count])->class_value.block;
  SendCacheLine* line = &send_cache[send_cache_index(klass, selector)];
  if (!(line->klass == klass && line->selector == selector)) line = send_miss(sp, pc, fp, count, selector, line);
  site->site = pc;
  site->line = *line;
  return &site->line;
}
KEX_FUSED const SendCacheLine* send_lookup(KexValue* sp, uint8_t* pc, KexValue* fp, int32_t count,
                                           KexBlock* selector) {
  SendSite* site = &send_sites[send_site_index(pc)];
  KexBlock* klass = kex_as_object(sp[count])->class_value.block;
  if (KEX_LIKELY(site->site == pc && site->line.klass == klass && site->line.selector == selector))
    return &site->line;
  return send_site_miss(sp, pc, fp, count, selector, site);
}

// "Bad method, Selector '%s', Type %d" for an entry holding neither
// BYTECODE nor CODE.
[[noreturn]] static void bad_method(KexBlock* selector, int16_t type) {
  char text[SELECTOR_CHARS + 1];
  KexValue sv = kex_ref(KEX_STRING, selector);
  selector_text(text, &sv);
  kex_error("Bad method, Selector '%s', Type %d", text, type);
}

// The dispatch loop. Fusing is false when the execution trace is on: the
// fused steps take several instructions at once, while the trace lists
// every instruction, so it runs them one at a time. Counting is false when
// there is no step limit.
template <bool Fusing, bool Counting>
static void run_loop(int32_t n) {
  kex_stack_check(3);
  KexValue* callee = &kex_sp[n];
  kex_code_register = kex_as_vector(*callee);
  KexValue* sp = kex_sp - 3;
  put_integer(&sp[2], n);
  put_integer(&sp[1], static_cast<int32_t>(kex_stack_top - kex_fp));
  put_integer(&sp[0], 0);
  KexValue* fp = sp;
  KexValue* const top = kex_stack_top;
  KexValue* const base = kex_stack_base;
  uint8_t* start = kex_as_string(kex_code_register->values[0])->bytes;
  uint8_t* pc = start;
  KexValue* lits = kex_code_register->values;
  kex_bytecode_start = start;
  kex_pc = pc;
  kex_sp = sp;
  kex_fp = fp;

  static void* table[256];
  static void* trace_table[256];
  if (table[0] == nullptr) {
    for (int i = 0; i < 256; i++) {
      table[i] = &&op_bad;
      trace_table[i] = &&op_trace;
    }
#define KEX_OPCODE_LABEL(name, code, format, listed) table[code] = &&op_##name;
    KEX_OPCODE_TABLE(KEX_OPCODE_LABEL)
#undef KEX_OPCODE_LABEL
  }
  void* const* dispatch = Fusing ? table : trace_table;
  constexpr bool fusing = Fusing;

#define SAVE() (kex_sp = sp, kex_pc = pc, kex_fp = fp)
#define LOAD() (sp = kex_sp, pc = kex_pc, start = kex_bytecode_start, lits = kex_code_register->values)
#define NEXT() goto* dispatch[*pc++]
#define CHECK(k, T)                          \
  do {                                       \
    if (sp[k].type != (T)) {                 \
      SAVE();                                \
      kex_bad_argument(k, T);                \
    }                                        \
  } while (0)
#define CHECK_INTS() \
  CHECK(0, KEX_INTEGER); \
  CHECK(1, KEX_INTEGER)
#define STACK(n)                  \
  do {                            \
    if (sp - (n) < base) {        \
      SAVE();                     \
      kex_stack_overflow();       \
    }                             \
  } while (0)
#define WORD() branch_word(pc)
#define BINARY(expr)               \
  do {                             \
    CHECK_INTS();                  \
    int32_t a = sp[1].integer;     \
    int32_t b = sp[0].integer;     \
    int32_t r_ = (expr);           \
    put_integer(&sp[1], r_);       \
    sp++;                          \
    STORE_AFTER(r_);               \
    NEXT();                        \
  } while (0)
// After a comparison whose integer result r is in the accumulator: a BRF
// or BRT that follows is taken at once, as it would be on its own.
#define BRANCH_AFTER_TEST(r) (pc = fused_branch<Counting>(pc, start, (r), sp, fp))
// After an operator whose result is in the accumulator: a TSET that
// follows stores it at once.
#define STORE_AFTER(r)                                     \
  do {                                                     \
    if (fusing) pc = fused_store<Counting>(pc, start, (r), sp, fp); \
  } while (0)
// An unconditional branch at the end of a fused step (the end of a loop
// body or step) is followed at once.
#define FOLLOW_BR() (pc = fused_follow_br<Counting>(pc, start, sp, fp))
#define COMPARE(op)                   \
  do {                                \
    CHECK_INTS();                     \
    int32_t r = sp[1].integer op sp[0].integer; \
    put_integer(&sp[1], r);           \
    sp++;                             \
    if (fusing) BRANCH_AFTER_TEST(r); \
    NEXT();                           \
  } while (0)
#define COUNT_STEP() count_step<Counting>(sp, pc, fp)
// The branch whose word is at pc.
#define TAKE_BRANCH()                                   \
  do {                                                  \
    uint8_t* target_ = start + WORD();                  \
    count_branch<Counting>(sp, pc, fp, target_);        \
    pc = target_;                                       \
  } while (0)
#define U(x) static_cast<uint32_t>(x)
#define I(x) static_cast<int32_t>(x)

  NEXT();

op_trace:
  --pc;  // NEXT() has already taken the opcode byte
  SAVE();
  trace_instruction();
  goto* table[*pc++];

op_bad:
  SAVE();
  kex_error("Bad opcode %02x", pc[-1]);

op_BRT:
  if (kex_truthy(sp[0])) {
    TAKE_BRANCH();
  } else {
    pc += 2;
  }
  NEXT();
op_BRF:
  if (!kex_truthy(sp[0])) {
    TAKE_BRANCH();
  } else {
    pc += 2;
  }
  NEXT();
op_BR:
  TAKE_BRANCH();
  NEXT();
op_NIL:
  put_nil(&sp[0]);
  NEXT();
op_PUSH: {
  // PUSH followed by a load of a temporary, a literal, a global or an
  // argument: a fused step (fused_push).
  STACK(1);
  if (fusing) {
    // The shapes that calls and their tests are made of, told by their
    // bytes alone before any other: an argument with a literal and an
    // operator (n < 2, f(n - 1)), and a global function pushed before its
    // arguments, which go on as the next PUSH at once.
    if (pc[0] == OP_AREF && pc[2] == OP_PUSH && pc[3] == OP_LIT) {
      const KexValue* argument = pc[1] < fp[FRAME_ARGC].integer ? &fp[FRAME_ARGS + pc[1]] : nullptr;
      int exit = argument != nullptr ? fused_push_pair<Counting>(argument, &lits[pc[4]], sp, pc, fp, start, base)
                                     : FUSED_NOT_TAKEN;
      if (exit == FUSED_THEN_CALL) {
        pc++;
        goto op_CALL;
      }
      if (exit == FUSED_DONE) NEXT();
    } else if (pc[0] == OP_REF && pc[2] == OP_PUSH) {
      --sp;
      sp[0] = kex_as_entry(lits[pc[1]])->value;
      pc += 3;
      goto op_PUSH;
    }
  }
  const KexValue* operand = fusing ? simple_operand(pc, fp, lits) : nullptr;
  if (operand == nullptr) {
    --sp;
    put_integer(&sp[0], 0);
    NEXT();
  }
  int exit = fused_push<Counting>(operand, sp, pc, fp, start, lits, base);
  if (exit == FUSED_THEN_CALL) {
    pc++;
    goto op_CALL;
  }
  if (exit == FUSED_THEN_SEND) {
    pc++;
    goto op_SEND;
  }
  NEXT();
}
op_NOT:
  put_integer(&sp[0], kex_truthy(sp[0]) ? 0 : 1);
  NEXT();
op_NEG:
  CHECK(0, KEX_INTEGER);
  put_integer(&sp[0], I(0u - U(sp[0].integer)));
  NEXT();
op_ADD:
  if (sp[0].type == KEX_INTEGER && sp[1].type == KEX_INTEGER) {
    int32_t r = I(U(sp[1].integer) + U(sp[0].integer));
    put_integer(&sp[1], r);
    sp++;
    STORE_AFTER(r);
    NEXT();
  }
  SAVE();
  add_values();
  LOAD();
  NEXT();
op_SUB:
  BINARY(I(U(a) - U(b)));
op_MUL:
  BINARY(I(U(a) * U(b)));
op_DIV:
  BINARY(b == 0 ? 0 : b == -1 ? I(0u - U(a)) : a / b);
op_REM:
  BINARY(b == 0 || b == -1 ? 0 : a % b);
op_BAND:
  BINARY(a & b);
op_BOR:
  BINARY(a | b);
op_BXOR:
  BINARY(a ^ b);
op_BNOT:
  CHECK(0, KEX_INTEGER);
  put_integer(&sp[0], ~sp[0].integer);
  NEXT();
op_SHL:
  if (sp[1].type == KEX_INTEGER) {
    CHECK(0, KEX_INTEGER);
    put_integer(&sp[1], I(U(sp[1].integer) << (sp[0].integer & 31)));
  } else if (sp[1].type == KEX_FILE) {
    SAVE();
    kex_print_value(&sp[1], 0, &sp[0]);
  }
  sp++;
  NEXT();
op_SHR:
  BINARY(a >> (b & 31));
op_LT:
  COMPARE(<);
op_LE:
  COMPARE(<=);
op_EQ:
  COMPARE(==);
op_NE:
  COMPARE(!=);
op_GE:
  COMPARE(>=);
op_GT:
  COMPARE(>);
op_INC:
  CHECK(0, KEX_INTEGER);
  put_integer(&sp[0], I(U(sp[0].integer) + 1u));
  NEXT();
op_DEC:
  CHECK(0, KEX_INTEGER);
  put_integer(&sp[0], I(U(sp[0].integer) - 1u));
  NEXT();
op_LIT:
  sp[0] = lits[*pc++];
  NEXT();
op_REF:
  sp[0] = kex_as_entry(lits[*pc++])->value;
  if (fusing && *pc == OP_PUSH) {
    pc++;
    goto op_PUSH;
  }
  NEXT();
op_SET:
  kex_as_entry(lits[*pc++])->value = sp[0];
  NEXT();
op_VREF: {
  CHECK(0, KEX_INTEGER);
  int32_t index = static_cast<int16_t>(sp[0].integer);
  if (sp[1].type == KEX_VECTOR) {
    KexVector* v = kex_as_vector(sp[1]);
    if (index < 0 || index >= v->count) {
      SAVE();
      kex_error("subscript out of bounds: %d", index);
    }
    sp[1] = v->values[index];
  } else if (sp[1].type == KEX_STRING) {
    KexString* s = kex_as_string(sp[1]);
    if (index < 0 || index >= s->length) {
      SAVE();
      kex_error("subscript out of bounds: %d", index);
    }
    put_integer(&sp[1], static_cast<int8_t>(s->bytes[index]));
  } else {
    CHECK(1, KEX_VECTOR);
  }
  sp++;
  NEXT();
}
op_VSET: {
  CHECK(1, KEX_INTEGER);
  int32_t index = static_cast<int16_t>(sp[1].integer);
  if (sp[2].type == KEX_VECTOR) {
    KexVector* v = kex_as_vector(sp[2]);
    if (index < 0 || index >= v->count) {
      SAVE();
      kex_error("subscript out of bounds: %d", index);
    }
    v->values[index] = sp[0];
    sp[2] = sp[0];
  } else if (sp[2].type == KEX_STRING) {
    CHECK(0, KEX_INTEGER);
    KexString* s = kex_as_string(sp[2]);
    if (index < 0 || index >= s->length) {
      SAVE();
      kex_error("subscript out of bounds: %d", index);
    }
    s->bytes[index] = static_cast<uint8_t>(sp[0].integer);
    put_integer(&sp[2], static_cast<int8_t>(s->bytes[index]));
  } else {
    CHECK(2, KEX_VECTOR);
  }
  sp += 2;
  NEXT();
}
op_MREF:
op_MSET: {
  // this is argument argc - 1; a frame without an object there (a static
  // member function, or a member reached from a global function) or a slot
  // the object lacks is reported instead of reading past the object.
  bool store = pc[-1] == OP_MSET;
  int32_t slot = *pc++;
  int32_t argc = fp[FRAME_ARGC].integer;
  KexValue* self = argc > 0 ? &fp[FRAME_ARGS + argc - 1] : nullptr;
  if (self == nullptr || self->type != KEX_OBJECT) {
    SAVE();
    kex_error("Member access without an object");
  }
  KexObject* o = kex_as_object(*self);
  if (slot >= o->header.slot_count) {
    SAVE();
    kex_error("Bad member slot: %d", slot);
  }
  if (store) {
    o->slots[slot] = sp[0];
    // A constructor's stores of its arguments, one after the other.
    if (fusing && *pc == OP_AREF) {
      pc++;
      goto op_AREF;
    }
    NEXT();
  }
  sp[0] = o->slots[slot];
  // A member read that is returned (an accessor) returns at once.
  if (fusing && *pc == OP_RETURN) {
    pc++;
    goto op_RETURN;
  }
  NEXT();
}
op_AREF: {
  int32_t i = *pc++;
  if (i >= fp[FRAME_ARGC].integer) {
    SAVE();
    kex_error("Too few arguments");
  }
  sp[0] = fp[FRAME_ARGS + i];
  if (fusing && *pc == OP_RETURN) {
    pc++;
    goto op_RETURN;
  }
  if (fusing && *pc == OP_MSET) {
    pc++;
    goto op_MSET;
  }
  NEXT();
}
op_ASET: {
  int32_t i = *pc++;
  if (i >= fp[FRAME_ARGC].integer) {
    SAVE();
    kex_error("Too few arguments");
  }
  fp[FRAME_ARGS + i] = sp[0];
  NEXT();
}
op_TREF: {
  // A loop step, an increment, or the temporary with the loads and
  // operators after it: fused steps; else the temporary alone.
  KexValue* t = temporary(fp, pc[0]);
  if (fusing) {
    // The instruction after the TREF tells the shapes apart: a step
    // increments or decrements, an expression pushes.
    if (pc[1] == OP_PUSH) {
      int exit = fused_temporary_operands<Counting>(t, sp, pc, fp, start, lits, base);
      if (exit == FUSED_THEN_SEND) {
        pc++;
        goto op_SEND;
      }
      if (exit != FUSED_NOT_TAKEN) NEXT();
    } else if (pc[1] == OP_INC || pc[1] == OP_DEC) {
      if (fused_known_loop_step<Counting>(t, sp, pc, fp, lits, base)) NEXT();
      if (fused_increment<Counting>(t, sp, pc, fp, start, lits, base)) NEXT();
    }
  }
  sp[0] = *t;
  pc++;
  NEXT();
}
op_TSET:
  *temporary(fp, *pc++) = sp[0];
  NEXT();
op_TSPACE: {
  int32_t count = *pc++;
  STACK(count);
  for (int32_t i = 0; i < count; i++) put_nil(--sp);
  NEXT();
}
op_DUP2:
  STACK(2);
  sp -= 2;
  sp[0] = sp[2];
  sp[1] = sp[3];
  NEXT();
op_NEW: {
  CHECK(0, KEX_CLASS);
  SAVE();
  KexObject* o = kex_new_object(&kex_sp[0]);
  kex_sp[0] = kex_ref(KEX_OBJECT, o);
  LOAD();
  NEXT();
}
op_CALL: {
  int32_t count = *pc++;
  KexValue* f = &sp[count];
  if (f->type == KEX_BYTECODE) {
    COUNT_STEP();
    STACK(3);
    sp -= 3;
    put_call_frame(sp, count, static_cast<int32_t>(top - fp), kex_code_register, start,
                   static_cast<int32_t>(pc - start));
    if (kex_as_vector(*f) != kex_code_register) {
      kex_code_register = kex_as_vector(*f);
      lits = kex_code_register->values;
      start = kex_bytecode_start = kex_as_string(lits[0])->bytes;
    }
    pc = start;
    fp = sp;
    NEXT();
  }
  if (f->type == KEX_CODE) {
    SAVE();
    f->code(count);
    LOAD();
    NEXT();
  }
  SAVE();
  kex_error("Call to non-procedure, Type %s", kex_type_name(f->type));
}
op_SEND: {
  int32_t count = *pc++;
  CHECK(count, KEX_OBJECT);
  CHECK(count - 1, KEX_STRING);
  KexBlock* selector = sp[count - 1].block;
  sp[count - 1] = sp[count];
  const SendCacheLine* line = send_lookup(sp, pc, fp, count, selector);
  KexEntry* e = line->entry;
  if (e->value.type == KEX_BYTECODE) {
    COUNT_STEP();
    STACK(3);
    KexVector* method = kex_as_vector(e->value);
    sp[count] = e->value;
    sp -= 3;
    put_call_frame(sp, count, static_cast<int32_t>(top - fp), kex_code_register, start,
                   static_cast<int32_t>(pc - start));
    // The line's bytecode while the entry holds the code it was filled
    // with: the method's first instruction then waits on no chain of loads.
    uint8_t* method_start =
        KEX_LIKELY(method == line->code) ? line->start : kex_as_string(method->values[0])->bytes;
    kex_code_register = method;
    lits = method->values;
    start = pc = kex_bytecode_start = method_start;
    fp = sp;
    NEXT();
  }
  if (e->value.type == KEX_CODE) {
    SAVE();
    e->value.code(count);
    LOAD();
    NEXT();
  }
  SAVE();
  bad_method(selector, e->value.type);
}
op_RETURN: {
  KexValue v = sp[0];
  KexValue* old = fp;
  int32_t d = frame_number(&old[FRAME_LINK]);
  int32_t argc = old[FRAME_ARGC].integer;
  fp = top - d;
  if (d == 0) {
    kex_sp = old;
    kex_fp = fp;
    kex_pc = pc;
    return;
  }
  // The frame names the caller's code and bytecode: every register is
  // taken from it at once.
  KexVector* caller = kex_as_vector(old[FRAME_RETURN]);
  if (caller != kex_code_register) {
    kex_code_register = caller;
    lits = caller->values;
    start = kex_bytecode_start = kex_as_string(old[FRAME_LINK])->bytes;
  }
  pc = start + frame_number(&old[FRAME_RETURN]);
  sp = old + FRAME_ARGS + argc;
  sp[0] = v;
  if (fusing) {
    // A result added to the integer below it (f(n - 1) + f(n - 2), or
    // 1 + o->count()): the sum in the same step, and a return or a store
    // after it at once.
    if (*pc == OP_ADD && v.type == KEX_INTEGER && sp[1].type == KEX_INTEGER) {
      int32_t r = I(U(sp[1].integer) + U(v.integer));
      put_integer(&sp[1], r);
      sp++;
      pc++;
      if (*pc == OP_RETURN) {
        pc++;
        goto op_RETURN;
      }
      STORE_AFTER(r);
      NEXT();
    }
    // The next argument of a call (f(n - 1) + f(n - 2)): its PUSH at once.
    if (*pc == OP_PUSH) {
      pc++;
      goto op_PUSH;
    }
    // A send or call as a statement at the end of a loop body: the branch
    // back is followed at once.
    FOLLOW_BR();
  }
  NEXT();
}

#undef SAVE
#undef LOAD
#undef NEXT
#undef CHECK
#undef CHECK_INTS
#undef STACK
#undef WORD
#undef BINARY
#undef COMPARE
#undef BRANCH_AFTER_TEST
#undef STORE_AFTER
#undef FOLLOW_BR
#undef COUNT_STEP
#undef TAKE_BRANCH
#undef U
#undef I
}

// Calls from outside in progress: while one runs, the registers tell where
// a run-time error happened.
static int running_calls = 0;

bool kex_error_position(char* function, int32_t function_capacity, char* source, int32_t source_capacity,
                        int32_t* line) {
  if (running_calls == 0 || kex_code_register == nullptr || kex_bytecode_start == nullptr) return false;
  const KexVector* code = kex_code_register;
  char name[SELECTOR_CHARS + 1] = "";
  char klass[SELECTOR_CHARS + 1] = "";
  if (code->count > 2 && code->values[2].type == KEX_STRING) kex_string_to_c(name, sizeof name, &code->values[2]);
  if (code->count > 1 && code->values[1].type == KEX_CLASS) {
    const KexValue& class_name = kex_as_class(code->values[1])->name;
    if (class_name.type == KEX_STRING) kex_string_to_c(klass, sizeof klass, &class_name);
  }
  snprintf(function, static_cast<size_t>(function_capacity), "%s%s%s", klass, klass[0] != 0 ? "::" : "", name);
  // pc has moved past the instruction that failed: its last byte names it.
  *line = kex_source_line(code, static_cast<int32_t>(kex_pc - kex_bytecode_start) - 1, source, source_capacity);
  return true;
}

void kex_execute(int32_t n) {
  struct Running {
    Running() { running_calls++; }
    ~Running() { running_calls--; }
  } running;
  ScriptRunMark script_running_mark;
  // The step limit is set only between calls from outside, so a run
  // without one leaves its counting out.
  if (kex_execution_trace) run_loop<false, true>(n);
  else if (kex_step_budget != 0) run_loop<true, true>(n);
  else run_loop<true, false>(n);
}

bool kex_run(int32_t n) {
  KexValue* callee = &kex_sp[n];
  if (callee->type == KEX_BYTECODE) {
    kex_execute(n);
    return true;
  }
  if (callee->type == KEX_CODE) {
    callee->code(n);
    return true;
  }
  return false;
}

bool kex_call_function(const char* name) {
  bool ran = false;
  bool completed = kex_protect([&] {
    KexEntry* e = kex_find_entry(&kex_symbols, name);
    if (e == nullptr) return;
    kex_sp = kex_fp = kex_stack_top;
    kex_push(e->value);
    ran = kex_run(0);
  });
  // A call that ended in an error leaves its frames on the stack; nothing
  // reads them afterwards, and a compile that follows needs the room.
  if (!completed) kex_sp = kex_fp = kex_stack_top;
  // A script that ran out of memory gives back what it held.
  if (!completed && kex_heap_exhausted) kex_protect([] { kex_trim_heap(); });
  return completed && ran;
}

bool kex_send_by_name(KexObject* object, const char* selector) {
  KexEntry* e = kex_find_entry(&kex_as_class(object->class_value)->functions, selector);
  if (e == nullptr) return false;
  kex_sp = kex_fp = kex_stack_top;
  kex_push(e->value);
  kex_push(kex_ref(KEX_OBJECT, object));
  return true;
}
