// KEX expression compiler: operator precedence, variable access, assignment, calls, sends and new.
#include <cstdio>
#include <cstring>

#include "script/kex_compiler.h"
#include "script/kex_memory.h"
#include "script/kex_opcodes.h"

// What an expression has produced when its value is not loaded yet because
// it may still be assigned to.
enum : int16_t {
  ACCESS_NONE = 0,
  ACCESS_ARGUMENT,
  ACCESS_TEMPORARY,
  ACCESS_MEMBER,   // instance variable: slot of this
  ACCESS_GLOBAL,   // global or static variable: VAR literal
  ACCESS_ELEMENT,  // vector element: container and index on the stack
};

// The four access commands.
enum : int16_t {
  ACCESS_LOAD = 1,
  ACCESS_STORE = 2,
  ACCESS_PREPARE = 3,
  ACCESS_DUPLICATE = 4,
};

struct PendingAccess {
  int16_t access;
  int32_t operand;
};

static void compile_comma(PendingAccess* p);
static void compile_assignment(PendingAccess* p);
static void compile_postfix(PendingAccess* p);
static void compile_send(const char* selector, PendingAccess* p);

// Emits what one access command needs for the pending access.
static void emit_access(const PendingAccess* p, int16_t command) {
  static const uint8_t load_ops[] = {0, OP_AREF, OP_TREF, OP_MREF, OP_REF, OP_VREF};
  static const uint8_t store_ops[] = {0, OP_ASET, OP_TSET, OP_MSET, OP_SET, OP_VSET};
  if (p->access == ACCESS_NONE) return;
  switch (command) {
    case ACCESS_LOAD:
    case ACCESS_STORE:
      kex_emit_byte(command == ACCESS_LOAD ? load_ops[p->access] : store_ops[p->access]);
      if (p->access != ACCESS_ELEMENT) kex_emit_byte(p->operand);
      break;
    case ACCESS_PREPARE:
      if (p->access == ACCESS_ELEMENT) kex_emit_byte(OP_PUSH);
      break;
    case ACCESS_DUPLICATE:
      if (p->access == ACCESS_ELEMENT) kex_emit_byte(OP_DUP2);
      break;
  }
}

// Loads a pending access into the accumulator.
static void finish_access(PendingAccess* p) {
  if (p->access == ACCESS_NONE) return;
  emit_access(p, ACCESS_LOAD);
  p->access = ACCESS_NONE;
}

static void set_access(PendingAccess* p, int16_t access, int32_t operand) {
  p->access = access;
  p->operand = operand;
}

void kex_compile_expression() {
  PendingAccess p = {ACCESS_NONE, 0};
  compile_comma(&p);
  finish_access(&p);
}

// Index of a name in a parameter list kept in declaration order: the last
// declared has index 0; the newest of equal names wins.
static int32_t find_parameter(const KexName* list, int32_t count, const char* name) {
  for (int32_t i = count - 1; i >= 0; i--)
    if (strcmp(list[i].text, name) == 0) return count - 1 - i;
  return -1;
}

// The class's members, then its functions, then the same up the base chain.
static KexEntry* find_member(const KexValue* class_value, const char* name) {
  const KexValue* c = class_value;
  while (c->type == KEX_CLASS) {
    KexClass* cls = kex_as_class(*c);
    KexEntry* entry = kex_find_entry(&cls->members, name);
    if (entry == nullptr) entry = kex_find_entry(&cls->functions, name);
    if (entry != nullptr) return entry;
    c = &cls->base;
  }
  return nullptr;
}

// A new literal slot holding a VAR value for the entry.
static int32_t var_literal(KexEntry* entry) {
  int32_t index = kex_add_literal();
  *kex_literal_slot(index) = kex_ref(KEX_VAR, entry);
  return index;
}

static void resolve_name(const char* name, PendingAccess* p);

// Compiles the use of a class member found by name: an instance variable,
// a static variable, a send to this, or a static member function's value.
static void use_member(KexEntry* entry, const char* name, PendingAccess* p) {
  switch (entry->kind) {
    case KIND_MEMBER:
      set_access(p, ACCESS_MEMBER, entry->value.integer);
      return;
    case KIND_VARIABLE:
      set_access(p, ACCESS_GLOBAL, var_literal(entry));
      return;
    case KIND_METHOD:
      resolve_name("this", p);
      compile_send(name, p);
      return;
    case KIND_FUNCTION:
      kex_emit_byte(OP_REF);
      kex_emit_byte(var_literal(entry));
      set_access(p, ACCESS_NONE, 0);
      return;
    default:
      kex_scan_error("Not a class member");
  }
}

// Resolves a name: argument, temporary, member of the current class, or
// global variable (made on first use).
static void resolve_name(const char* name, PendingAccess* p) {
  int32_t index = find_parameter(kex_compiler.argument_list, kex_compiler.argument_count, name);
  if (index >= 0) {
    set_access(p, ACCESS_ARGUMENT, index);
    return;
  }
  index = find_parameter(kex_compiler.temporary_list, kex_compiler.temporary_count, name);
  if (index >= 0) {
    set_access(p, ACCESS_TEMPORARY, index);
    return;
  }
  const KexValue* current = kex_current_class();
  if (current->type != KEX_NIL) {
    KexEntry* entry = find_member(current, name);
    if (entry != nullptr) {
      use_member(entry, name, p);
      return;
    }
  }
  KexEntry* entry = kex_add_entry(&kex_symbols, name, KIND_VARIABLE);
  set_access(p, ACCESS_GLOBAL, var_literal(entry));
}

// Copies the text of the identifier just scanned.
static void take_name(KexName* name) {
  snprintf(name->text, sizeof name->text, "%s", kex_scanner.token_text);
}

// The class entry of a name; "Expecting a class name" if it is none.
static KexEntry* class_entry(const char* name) {
  KexEntry* entry = kex_find_entry(&kex_classes, name);
  if (entry == nullptr || entry->kind != KIND_CLASS || entry->value.type != KEX_CLASS)
    kex_scan_error("Expecting a class name");
  return entry;
}

// Level 16: parenthesised expression, string, number, nil, Class::member
// or name.
static void compile_primary(PendingAccess* p) {
  int16_t token = kex_scan_token();
  switch (token) {
    case '(':
      compile_comma(p);
      kex_expect_token(')');
      return;
    case TK_STRING: {
      int32_t index = kex_add_literal();
      KexString* text = kex_string_from_c(kex_scanner.string_text);
      *kex_literal_slot(index) = kex_ref(KEX_STRING, text);
      kex_emit_literal(index);
      set_access(p, ACCESS_NONE, 0);
      return;
    }
    case TK_NUMBER: {
      int32_t index = kex_add_literal();
      *kex_literal_slot(index) = kex_integer(kex_scanner.token_value);
      kex_emit_literal(index);
      set_access(p, ACCESS_NONE, 0);
      return;
    }
    case TK_NIL:
      kex_emit_byte(OP_NIL);
      set_access(p, ACCESS_NONE, 0);
      return;
    case TK_IDENT: {
      KexName name;
      take_name(&name);
      token = kex_scan_token();
      if (token != TK_SCOPE) {
        kex_scan_push_back(token);
        resolve_name(name.text, p);
        return;
      }
      KexValue* class_value = kex_push(class_entry(name.text)->value);
      KexName member;
      kex_expect_token(TK_IDENT);
      take_name(&member);
      KexEntry* entry = find_member(class_value, member.text);
      if (entry == nullptr) kex_scan_error("Not a class member");
      kex_pop();
      use_member(entry, member.text, p);
      return;
    }
    default:
      kex_scan_error("Expecting a primary expression");
  }
}

// Arguments of a call or send up to the closing parenthesis, each pushed
// and finished; returns count plus the number of arguments.
static int32_t compile_arguments(int32_t count) {
  int16_t token = kex_scan_token();
  kex_scan_push_back(token);
  if (token != ')') {
    for (;;) {
      if (count >= MAX_CALL_COUNT) kex_scan_error("Too many arguments");
      kex_emit_byte(OP_PUSH);
      PendingAccess argument = {ACCESS_NONE, 0};
      compile_assignment(&argument);
      finish_access(&argument);
      count++;
      token = kex_scan_token();
      if (token != ',') {
        kex_scan_push_back(token);
        break;
      }
    }
  }
  kex_expect_token(')');
  return count;
}

// A message send of selector to the receiver in p, after the selector.
static void compile_send(const char* selector, PendingAccess* p) {
  finish_access(p);
  kex_emit_byte(OP_PUSH);
  int32_t index = kex_add_literal();
  KexString* text = kex_string_from_c(selector);
  *kex_literal_slot(index) = kex_ref(KEX_STRING, text);
  kex_emit_literal(index);
  kex_expect_token('(');
  int32_t count = compile_arguments(1);
  kex_emit_byte(OP_SEND);
  kex_emit_byte(count);
  set_access(p, ACCESS_NONE, 0);
}

// Increment or decrement of an lvalue; postfix leaves the old value.
static void compile_increment(PendingAccess* p, bool increment, bool postfix) {
  if (p->access == ACCESS_NONE) kex_scan_error("Expecting an lvalue");
  emit_access(p, ACCESS_DUPLICATE);
  emit_access(p, ACCESS_LOAD);
  kex_emit_byte(increment ? OP_INC : OP_DEC);
  emit_access(p, ACCESS_STORE);
  if (postfix) kex_emit_byte(increment ? OP_DEC : OP_INC);
  set_access(p, ACCESS_NONE, 0);
}

// Level 15: a primary followed by calls, indexing, increments and sends.
static void compile_postfix(PendingAccess* p) {
  compile_primary(p);
  for (;;) {
    int16_t token = kex_scan_token();
    switch (token) {
      case '(': {
        finish_access(p);
        int32_t count = compile_arguments(0);
        kex_emit_byte(OP_CALL);
        kex_emit_byte(count);
        set_access(p, ACCESS_NONE, 0);
        break;
      }
      case '[': {
        finish_access(p);
        kex_emit_byte(OP_PUSH);
        PendingAccess index = {ACCESS_NONE, 0};
        compile_comma(&index);
        finish_access(&index);
        kex_expect_token(']');
        set_access(p, ACCESS_ELEMENT, 0);
        break;
      }
      case TK_INCREMENT:
        compile_increment(p, true, true);
        break;
      case TK_DECREMENT:
        compile_increment(p, false, true);
        break;
      case TK_ARROW: {
        KexName selector;
        kex_expect_token(TK_IDENT);
        take_name(&selector);
        compile_send(selector.text, p);
        break;
      }
      default:
        kex_scan_push_back(token);
        return;
    }
  }
}

// Level 14: ! - ~ on a postfix expression, prefix ++ and --, and new.
static void compile_unary(PendingAccess* p) {
  int16_t token = kex_scan_token();
  switch (token) {
    case '!':
    case '-':
    case '~':
      compile_postfix(p);
      finish_access(p);
      kex_emit_byte(token == '!' ? OP_NOT : token == '-' ? OP_NEG : OP_BNOT);
      return;
    case TK_INCREMENT:
    case TK_DECREMENT:
      compile_postfix(p);
      compile_increment(p, token == TK_INCREMENT, false);
      return;
    case TK_NEW: {
      KexName name;
      kex_expect_token(TK_IDENT);
      take_name(&name);
      KexEntry* entry = class_entry(name.text);
      int32_t index = kex_add_literal();
      *kex_literal_slot(index) = entry->value;
      kex_emit_literal(index);
      kex_emit_byte(OP_NEW);
      set_access(p, ACCESS_NONE, 0);
      compile_send(name.text, p);
      return;
    }
    default:
      kex_scan_push_back(token);
      compile_postfix(p);
      return;
  }
}

// One row of the binary operator levels 6 to 13: a token and its opcode.
struct BinaryOperator {
  int16_t token;
  uint8_t opcode;
};

// The binary levels from the loosest (bitwise or) to the tightest
// (multiplicative); each row list ends with a zero token.
static const BinaryOperator binary_levels[][5] = {
    {{'|', OP_BOR}, {0, 0}},
    {{'^', OP_BXOR}, {0, 0}},
    {{'&', OP_BAND}, {0, 0}},
    {{TK_EQUAL, OP_EQ}, {TK_NOT_EQUAL, OP_NE}, {0, 0}},
    {{'<', OP_LT}, {TK_LESS_EQ, OP_LE}, {TK_GREATER_EQ, OP_GE}, {'>', OP_GT}, {0, 0}},
    {{TK_SHIFT_LEFT, OP_SHL}, {TK_SHIFT_RIGHT, OP_SHR}, {0, 0}},
    {{'+', OP_ADD}, {'-', OP_SUB}, {0, 0}},
    {{'*', OP_MUL}, {'/', OP_DIV}, {'%', OP_REM}, {0, 0}},
};
constexpr int BINARY_LEVELS = sizeof binary_levels / sizeof binary_levels[0];

// The opcode of token at a binary level, or 0.
static uint8_t binary_opcode(int level, int16_t token) {
  for (const BinaryOperator* op = binary_levels[level]; op->token != 0; op++)
    if (op->token == token) return op->opcode;
  return 0;
}

// Levels 6 to 13, left-associative: left finished, PUSH, right finished,
// the operator.
static void compile_binary(int level, PendingAccess* p) {
  if (level == BINARY_LEVELS) {
    compile_unary(p);
    return;
  }
  compile_binary(level + 1, p);
  for (;;) {
    int16_t token = kex_scan_token();
    uint8_t opcode = binary_opcode(level, token);
    if (opcode == 0) {
      kex_scan_push_back(token);
      return;
    }
    finish_access(p);
    kex_emit_byte(OP_PUSH);
    compile_binary(level + 1, p);
    finish_access(p);
    kex_emit_byte(opcode);
  }
}

// Levels 4 and 5: || and && keep the deciding operand's value, branching
// past the rest with BRT (or) or BRF (and) chained to the end.
static void compile_logical(bool is_or, PendingAccess* p) {
  if (is_or)
    compile_logical(false, p);
  else
    compile_binary(0, p);
  int16_t token = kex_scan_token();
  if (token != (is_or ? TK_LOGICAL_OR : TK_LOGICAL_AND)) {
    kex_scan_push_back(token);
    return;
  }
  finish_access(p);
  int32_t chain = 0;
  do {
    kex_emit_byte(is_or ? OP_BRT : OP_BRF);
    chain = kex_emit_word(chain);
    if (is_or)
      compile_logical(false, p);
    else
      compile_binary(0, p);
    finish_access(p);
    token = kex_scan_token();
  } while (token == (is_or ? TK_LOGICAL_OR : TK_LOGICAL_AND));
  kex_scan_push_back(token);
  kex_fixup_chain(chain, kex_compiler.code_position);
}

// Level 3: t ? x : y, both branches comma expressions.
static void compile_conditional(PendingAccess* p) {
  compile_logical(true, p);
  for (;;) {
    int16_t token = kex_scan_token();
    if (token != '?') {
      kex_scan_push_back(token);
      return;
    }
    finish_access(p);
    kex_emit_byte(OP_BRF);
    int32_t to_else = kex_emit_word(0);
    compile_comma(p);
    finish_access(p);
    kex_expect_token(':');
    kex_emit_byte(OP_BR);
    int32_t to_end = kex_emit_word(0);
    kex_fixup_chain(to_else, kex_compiler.code_position);
    compile_comma(p);
    finish_access(p);
    kex_fixup_chain(to_end, kex_compiler.code_position);
  }
}

// The opcode of a compound assignment token, or 0.
static uint8_t compound_opcode(int16_t token) {
  switch (token) {
    case TK_ADD_ASSIGN: return OP_ADD;
    case TK_SUB_ASSIGN: return OP_SUB;
    case TK_MUL_ASSIGN: return OP_MUL;
    case TK_DIV_ASSIGN: return OP_DIV;
    case TK_REM_ASSIGN: return OP_REM;
    case TK_AND_ASSIGN: return OP_BAND;
    case TK_OR_ASSIGN: return OP_BOR;
    case TK_XOR_ASSIGN: return OP_BXOR;
    case TK_SHL_ASSIGN: return OP_SHL;
    case TK_SHR_ASSIGN: return OP_SHR;
    default: return 0;
  }
}

// Level 2: assignment and compound assignment; the right-hand side is a
// comma expression.
static void compile_assignment_body(PendingAccess* p);

static void compile_assignment(PendingAccess* p) {
  kex_enter_nesting();
  compile_assignment_body(p);
  kex_leave_nesting();
}

static void compile_assignment_body(PendingAccess* p) {
  compile_conditional(p);
  for (;;) {
    int16_t token = kex_scan_token();
    uint8_t opcode = compound_opcode(token);
    if (token != '=' && opcode == 0) {
      kex_scan_push_back(token);
      return;
    }
    if (p->access == ACCESS_NONE) kex_scan_error("Expecting an lvalue");
    PendingAccess right = {ACCESS_NONE, 0};
    if (token == '=') {
      emit_access(p, ACCESS_PREPARE);
      compile_comma(&right);
      finish_access(&right);
    } else {
      emit_access(p, ACCESS_DUPLICATE);
      emit_access(p, ACCESS_LOAD);
      kex_emit_byte(OP_PUSH);
      compile_comma(&right);
      finish_access(&right);
      kex_emit_byte(opcode);
    }
    emit_access(p, ACCESS_STORE);
    set_access(p, ACCESS_NONE, 0);
  }
}

// Level 1: comma expressions; every part but the last is finished, the
// last keeps its pending access.
static void compile_comma(PendingAccess* p) {
  compile_assignment(p);
  for (;;) {
    int16_t token = kex_scan_token();
    if (token != ',') {
      kex_scan_push_back(token);
      return;
    }
    finish_access(p);
    compile_assignment(p);
  }
}
