// KEX one-pass compiler: class declarations, function definitions, statements and the code buffer.
#include "script/kex_compiler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/kex_call.h"
#include "script/kex_driver.h"
#include "script/kex_listing.h"
#include "script/kex_memory.h"
#include "script/kex_opcodes.h"

KexCompilerState kex_compiler;

// The line table of the function being compiled: one entry of four bytes
// (code offset, source line, both 16-bit little-endian) where the source
// line of the emitted code changes.
static std::vector<uint8_t> line_table;
static int32_t line_table_line = -1;

static void compile_statement();

void kex_compiler_reset() {
  kex_compiler.code_position = 0;
  kex_compiler.literal_count = 0;
  kex_compiler.argument_count = 0;
  kex_compiler.temporary_count = 0;
  kex_compiler.nesting_depth = 0;
  kex_compiler.current_class = kex_nil();
  kex_compiler.loop_depth = 0;
  kex_compiler.instance_name_count = 0;
  kex_compiler.static_name_count = 0;
}

bool kex_compiler_init() {
  kex_compiler_reset();
  // Code is read back only where it was emitted, so the buffer is not
  // cleared: its pages are touched as far as the longest function reaches.
  if (kex_compiler.code_buffer == nullptr) kex_compiler.code_buffer = static_cast<uint8_t*>(malloc(KEX_CODE_SIZE));
  if (kex_compiler.literal_list == nullptr)
    kex_compiler.literal_list = static_cast<KexValue*>(calloc(MAX_LITERALS, sizeof(KexValue)));
  return kex_compiler.code_buffer != nullptr && kex_compiler.literal_list != nullptr;
}

void kex_compiler_mark_roots(void (*mark)(KexValue* value)) {
  for (int32_t i = 0; i < kex_compiler.literal_count; i++) mark(&kex_compiler.literal_list[i]);
  mark(&kex_compiler.current_class);
}

KexValue* kex_current_class() { return &kex_compiler.current_class; }

void kex_enter_nesting() {
  if (kex_compiler.nesting_depth >= MAX_NESTING) kex_scan_error("Too deeply nested");
  kex_compiler.nesting_depth++;
}

void kex_leave_nesting() { kex_compiler.nesting_depth--; }

int32_t kex_emit_byte(int32_t b) {
  if (kex_compiler.code_position > KEX_CODE_SIZE - 1) kex_scan_error("Insufficient code space");
  if (kex_scanner.token_line != line_table_line) {
    line_table_line = kex_scanner.token_line;
    int32_t at = kex_compiler.code_position;
    line_table.insert(line_table.end(), {(uint8_t)(at & 0xFF), (uint8_t)(at >> 8), (uint8_t)(line_table_line & 0xFF),
                                         (uint8_t)((line_table_line >> 8) & 0xFF)});
  }
  kex_compiler.code_buffer[kex_compiler.code_position] = (uint8_t)b;
  return kex_compiler.code_position++;
}

int32_t kex_emit_word(int32_t w) {
  int32_t position = kex_emit_byte(w & 0xFF);
  kex_emit_byte((w >> 8) & 0xFF);
  return position;
}

// The 16-bit word stored at a code position.
static int32_t word_at(int32_t position) {
  return kex_compiler.code_buffer[position] | (kex_compiler.code_buffer[position + 1] << 8);
}

void kex_fixup_chain(int32_t chain, int32_t target) {
  while (chain != 0) {
    int32_t next = word_at(chain);
    kex_compiler.code_buffer[chain] = (uint8_t)(target & 0xFF);
    kex_compiler.code_buffer[chain + 1] = (uint8_t)((target >> 8) & 0xFF);
    chain = next;
  }
}

int32_t kex_add_literal() {
  if (kex_compiler.literal_count >= MAX_LITERALS) kex_scan_error("Too many literals");
  kex_compiler.literal_list[kex_compiler.literal_count] = kex_nil();
  return kex_compiler.literal_count++;
}

KexValue* kex_literal_slot(int32_t index) { return &kex_compiler.literal_list[index]; }

void kex_emit_literal(int32_t index) {
  kex_emit_byte(OP_LIT);
  kex_emit_byte(index);
}

void kex_expect_token(int16_t expected) {
  int16_t found = kex_scan_token();
  if (found == expected) return;
  char message[80];
  // kex_scan_token_name of a single character shares one buffer: copy the first.
  char expected_name[16];
  snprintf(expected_name, sizeof expected_name, "%s", kex_scan_token_name(expected));
  snprintf(message, sizeof message, "Expecting '%s', found '%s'", expected_name,
           kex_scan_token_name(found));
  kex_scan_error(message);
}

// Reads an identifier into name; the token mismatch report otherwise.
static void expect_name(KexName* name) {
  kex_expect_token(TK_IDENT);
  snprintf(name->text, sizeof name->text, "%s", kex_scanner.token_text);
}

// Emits a branch opcode with a word and returns the word's position.
static int32_t emit_branch(uint8_t opcode, int32_t word) {
  kex_emit_byte(opcode);
  return kex_emit_word(word);
}

// Looks a class up in kex_classes; "Expecting a class name" unless the name
// is a class. Returns the entry holding the CLASS value.
static KexEntry* find_class(const char* name) {
  KexEntry* entry = kex_find_entry(&kex_classes, name);
  if (entry == nullptr || entry->kind != KIND_CLASS || entry->value.type != KEX_CLASS)
    kex_scan_error("Expecting a class name");
  return entry;
}

// Loop stacks: one push and pop for both, since every loop has both.
static void push_loop(int32_t break_chain, int32_t continue_target) {
  if (kex_compiler.loop_depth == MAX_LOOP_NESTING) kex_scan_error("Too many nested loops");
  kex_compiler.break_stack[kex_compiler.loop_depth] = break_chain;
  kex_compiler.continue_stack[kex_compiler.loop_depth] = continue_target;
  kex_compiler.loop_depth++;
}

// Pops both loop stacks and returns the loop's exit chain.
static int32_t pop_loop() {
  kex_compiler.loop_depth--;
  return kex_compiler.break_stack[kex_compiler.loop_depth];
}

// Finds or adds an entry in the members (or functions) dictionary of the
// class in the rooted slot class_value. The dictionary value is copied to the
// stack first, since the class block may move while the entry is made.
static KexEntry* add_class_entry(KexValue* class_value, bool functions, const char* name,
                                 int16_t kind) {
  KexClass* owner = kex_as_class(*class_value);
  KexValue* dictionary = kex_push(functions ? owner->functions : owner->members);
  KexEntry* entry = kex_add_entry(dictionary, name, kind);
  kex_pop();
  return entry;
}

// Statements until the closing brace; an empty block leaves NIL.
static void compile_block() {
  int statements = 0;
  for (;;) {
    int16_t token = kex_scan_token();
    if (token == '}') break;
    kex_scan_push_back(token);
    compile_statement();
    statements++;
  }
  if (statements == 0) kex_emit_byte(OP_NIL);
}

// Compiles "( expression )".
static void compile_condition() {
  kex_expect_token('(');
  kex_compile_expression();
  kex_expect_token(')');
}

static void compile_statement_body();

static void compile_statement() {
  kex_enter_nesting();
  compile_statement_body();
  kex_leave_nesting();
}

static void compile_statement_body() {
  int16_t token = kex_scan_token();
  switch (token) {
    case ';':
      break;
    case '{':
      compile_block();
      break;
    case TK_IF: {
      compile_condition();
      int32_t skip = emit_branch(OP_BRF, 0);
      compile_statement();
      int16_t next = kex_scan_token();
      if (next == TK_ELSE) {
        int32_t over = emit_branch(OP_BR, 0);
        kex_fixup_chain(skip, kex_compiler.code_position);
        compile_statement();
        kex_fixup_chain(over, kex_compiler.code_position);
      } else {
        kex_scan_push_back(next);
        kex_fixup_chain(skip, kex_compiler.code_position);
      }
      break;
    }
    case TK_WHILE: {
      int32_t top = kex_compiler.code_position;
      compile_condition();
      int32_t exit = emit_branch(OP_BRF, 0);
      push_loop(exit, top);
      compile_statement();
      exit = pop_loop();
      emit_branch(OP_BR, top);
      kex_fixup_chain(exit, kex_compiler.code_position);
      break;
    }
    case TK_DO: {
      int32_t top = kex_compiler.code_position;
      push_loop(0, top);
      compile_statement();
      int32_t exit = pop_loop();
      kex_expect_token(TK_WHILE);
      compile_condition();
      kex_expect_token(';');
      emit_branch(OP_BRT, top);
      kex_fixup_chain(exit, kex_compiler.code_position);
      break;
    }
    case TK_FOR: {
      kex_expect_token('(');
      int16_t next = kex_scan_token();
      kex_scan_push_back(next);
      if (next != ';') kex_compile_expression();
      kex_expect_token(';');
      int32_t test = kex_compiler.code_position;
      next = kex_scan_token();
      kex_scan_push_back(next);
      // An omitted test is true: the loop runs until a break.
      const bool tested = next != ';';
      if (tested) kex_compile_expression();
      kex_expect_token(';');
      int32_t body = emit_branch(tested ? OP_BRT : OP_BR, 0);
      int32_t exit = emit_branch(OP_BR, 0);
      int32_t step = kex_compiler.code_position;
      next = kex_scan_token();
      kex_scan_push_back(next);
      if (next != ')') kex_compile_expression();
      kex_expect_token(')');
      emit_branch(OP_BR, test);
      kex_fixup_chain(body, kex_compiler.code_position);
      push_loop(exit, step);
      compile_statement();
      exit = pop_loop();
      emit_branch(OP_BR, step);
      kex_fixup_chain(exit, kex_compiler.code_position);
      break;
    }
    case TK_BREAK:
      if (kex_compiler.loop_depth == 0) kex_scan_error("Break outside of loop");
      kex_compiler.break_stack[kex_compiler.loop_depth - 1] = emit_branch(OP_BR, kex_compiler.break_stack[kex_compiler.loop_depth - 1]);
      break;
    case TK_CONTINUE:
      if (kex_compiler.loop_depth == 0) kex_scan_error("Continue outside of loop");
      emit_branch(OP_BR, kex_compiler.continue_stack[kex_compiler.loop_depth - 1]);
      break;
    case TK_RETURN:
      kex_compile_expression();
      kex_expect_token(';');
      kex_emit_byte(OP_RETURN);
      break;
    default:
      kex_scan_push_back(token);
      kex_compile_expression();
      kex_expect_token(';');
      break;
  }
}

// Reads "name {, name}" into a list in declaration order; the token after
// the last name is pushed back.
static void read_names(KexName* list, int32_t* count, int32_t capacity, const char* too_many) {
  for (;;) {
    if (*count >= capacity) kex_scan_error(too_many);
    expect_name(&list[*count]);
    (*count)++;
    int16_t token = kex_scan_token();
    if (token != ',') {
      kex_scan_push_back(token);
      return;
    }
  }
}

// Reads an optional name list up to (not including) one of two ending tokens.
static void read_optional_names(KexName* list, int32_t* count, int32_t capacity,
                                const char* too_many, int16_t end1, int16_t end2) {
  int16_t token = kex_scan_token();
  kex_scan_push_back(token);
  if (token != end1 && token != end2) read_names(list, count, capacity, too_many);
}

// Compiles the parameters and the body of a function after its opening
// parenthesis; returns the code vector, left unrooted for the caller to
// store at once. class_value is NIL for a global function.
static KexVector* compile_body(const char* name, const KexValue* class_value) {
  kex_compiler.argument_count = 0;
  kex_compiler.temporary_count = 0;
  kex_compiler.code_position = 0;
  line_table.clear();
  line_table_line = -1;
  kex_compiler.literal_count = 0;
  kex_compiler.current_class = *class_value;
  if (kex_compiler.current_class.type != KEX_NIL) {
    snprintf(kex_compiler.argument_list[0].text, sizeof kex_compiler.argument_list[0].text, "%s", "this");
    kex_compiler.argument_count = 1;
  }

  read_optional_names(kex_compiler.argument_list, &kex_compiler.argument_count, MAX_ARGUMENTS, "Too many arguments", ';',
                      ')');
  int16_t token = kex_scan_token();
  if (token == ';')
    read_optional_names(kex_compiler.temporary_list, &kex_compiler.temporary_count, MAX_TEMPORARIES,
                        "Too many temporaries", ')', ')');
  else
    kex_scan_push_back(token);
  kex_expect_token(')');

  if (kex_compiler.temporary_count > 0) {
    kex_emit_byte(OP_TSPACE);
    kex_emit_byte(kex_compiler.temporary_count);
  }
  kex_add_literal();
  int32_t class_slot = kex_add_literal();
  kex_compiler.literal_list[class_slot] = kex_compiler.current_class;
  int32_t name_slot = kex_add_literal();
  KexString* name_string = kex_string_from_c(name);
  kex_compiler.literal_list[name_slot] = kex_ref(KEX_STRING, name_string);
  kex_emit_byte(OP_PUSH);

  kex_expect_token('{');
  compile_block();
  kex_emit_byte(OP_RETURN);

  KexValue* code_value = kex_push(kex_nil());
  // The literals, then the line table: the source file's name, a zero
  // byte and the entries.
  KexVector* vector = kex_new_vector(kex_compiler.literal_count + 1);
  *code_value = kex_ref(KEX_BYTECODE, vector);
  KexString* code = kex_new_string(kex_compiler.code_position);
  memcpy(code->bytes, kex_compiler.code_buffer, (size_t)kex_compiler.code_position);
  kex_compiler.literal_list[0] = kex_ref(KEX_STRING, code);
  const char* source = kex_source_name != nullptr ? kex_source_name : "";
  size_t source_length = strlen(source);
  if (source_length > KEX_SOURCE_NAME_MAX) source += source_length - KEX_SOURCE_NAME_MAX, source_length = KEX_SOURCE_NAME_MAX;
  size_t room = (size_t)KEX_MAX_COUNT - source_length - 1;
  if (line_table.size() > room) line_table.resize(room / 4 * 4);
  KexString* lines = kex_new_string((int32_t)(source_length + 1 + line_table.size()));
  memcpy(lines->bytes, source, source_length);
  lines->bytes[source_length] = 0;
  if (!line_table.empty()) memcpy(lines->bytes + source_length + 1, line_table.data(), line_table.size());
  vector = kex_as_vector(*code_value);
  for (int32_t i = 0; i < kex_compiler.literal_count; i++) vector->values[i] = kex_compiler.literal_list[i];
  vector->values[kex_compiler.literal_count] = kex_ref(KEX_STRING, lines);
  kex_compiler.literal_count = 0;
  if (kex_compile_listing) kex_list_function(code_value);
  vector = kex_as_vector(*code_value);
  kex_pop();
  return vector;
}

// A global function definition, after its name and opening parenthesis.
static void compile_function(const char* name) {
  kex_note("Function '%s'", name);
  KexValue* entry_value = kex_push(kex_nil());
  KexEntry* entry = kex_add_entry(&kex_symbols, name, KIND_FUNCTION);
  *entry_value = kex_ref(KEX_VAR, entry);
  KexValue none = kex_nil();
  KexVector* code = compile_body(name, &none);
  kex_as_entry(*entry_value)->value = kex_ref(KEX_BYTECODE, code);
  kex_note_parameters(name, kex_compiler.argument_count);
  kex_pop();
}

// A member function definition after "Class::"; the CLASS value is in the
// stack slot class_value.
static void compile_member_function(KexValue* class_value) {
  KexName member;
  expect_name(&member);
  kex_expect_token('(');
  char class_name[SCAN_TOKEN_CHARS + 1];
  kex_string_to_c(class_name, sizeof class_name, &kex_as_class(*class_value)->name);
  kex_note("Member function '%s::%s'", class_name, member.text);

  KexEntry* found = kex_find_entry(&kex_as_class(*class_value)->members, member.text);
  if (found == nullptr) found = kex_find_entry(&kex_as_class(*class_value)->functions, member.text);
  if (found != nullptr && found->kind != KIND_METHOD && found->kind != KIND_FUNCTION)
    kex_scan_error("Illegal redefinition");

  KexValue* entry_value = kex_push(kex_nil());
  KexEntry* entry = add_class_entry(class_value, true, member.text, KIND_METHOD);
  *entry_value = kex_ref(KEX_VAR, entry);
  KexVector* code = compile_body(member.text, class_value);
  kex_as_entry(*entry_value)->value = kex_ref(KEX_BYTECODE, code);
  kex_pop();
}

// Adds a member name to one of the declaration's lists.
static void add_member_name(bool is_static, const char* name) {
  if (is_static) {
    if (kex_compiler.static_name_count >= MAX_STATIC_MEMBERS) kex_scan_error("Too many members");
    snprintf(kex_compiler.static_names[kex_compiler.static_name_count++].text, sizeof(KexName), "%s", name);
  } else {
    if (kex_compiler.instance_name_count >= MAX_INSTANCE_SLOTS) kex_scan_error("Too many members");
    snprintf(kex_compiler.instance_names[kex_compiler.instance_name_count++].text, sizeof(KexName), "%s", name);
  }
}

// One member declaration inside a class body, after its first token.
static void compile_member(KexValue* class_value, int16_t token) {
  bool is_static = false;
  if (token == TK_STATIC) {
    is_static = true;
    token = kex_scan_token();
  }
  if (token != TK_IDENT) kex_scan_error("Expecting a member declaration");
  KexName name;
  snprintf(name.text, sizeof name.text, "%s", kex_scanner.token_text);

  token = kex_scan_token();
  if (token == '(') {
    KexName parameter;
    token = kex_scan_token();
    kex_scan_push_back(token);
    if (token != ')') {
      for (;;) {
        expect_name(&parameter);
        token = kex_scan_token();
        if (token != ',') {
          kex_scan_push_back(token);
          break;
        }
      }
    }
    kex_expect_token(')');
    add_class_entry(class_value, true, name.text, is_static ? KIND_FUNCTION : KIND_METHOD);
  } else {
    add_member_name(is_static, name.text);
    if (token == ',') {
      for (;;) {
        token = kex_scan_token();
        if (token == ';') {
          kex_scan_push_back(token);
          break;
        }
        kex_scan_push_back(token);
        expect_name(&name);
        add_member_name(is_static, name.text);
        token = kex_scan_token();
        if (token != ',') {
          kex_scan_push_back(token);
          break;
        }
      }
    } else {
      kex_scan_push_back(token);
    }
  }
  kex_expect_token(';');
}

// A class declaration after the keyword "class".
static void compile_class() {
  KexName name;
  expect_name(&name);
  KexValue* class_value;
  int16_t token = kex_scan_token();
  if (token == ':') {
    KexName base;
    expect_name(&base);
    class_value = kex_push(find_class(base.text)->value);
    kex_note("Class '%s', Base class '%s'", name.text, base.text);
  } else {
    kex_scan_push_back(token);
    class_value = kex_push(kex_nil());
    kex_note("Class '%s'", name.text);
  }

  kex_expect_token('{');
  KexClass* made = kex_new_class(name.text, class_value);
  *class_value = kex_ref(KEX_CLASS, made);
  KexEntry* class_entry = kex_add_entry(&kex_classes, name.text, KIND_CLASS);
  class_entry->value = *class_value;

  kex_compiler.instance_name_count = 0;
  kex_compiler.static_name_count = 0;
  for (;;) {
    token = kex_scan_token();
    if (token == '}') break;
    compile_member(class_value, token);
  }

  const KexValue& base = kex_as_class(*class_value)->base;
  int32_t count = base.type == KEX_CLASS ? kex_as_class(base)->instance_count : 0;
  if (count + kex_compiler.instance_name_count > MAX_INSTANCE_SLOTS) kex_scan_error("Too many members");
  for (int i = kex_compiler.instance_name_count - 1; i >= 0; i--) {
    KexEntry* entry = add_class_entry(class_value, false, kex_compiler.instance_names[i].text, KIND_MEMBER);
    entry->value = kex_integer(count);
    count++;
  }
  kex_as_class(*class_value)->instance_count = (int16_t)count;
  for (int i = kex_compiler.static_name_count - 1; i >= 0; i--)
    add_class_entry(class_value, false, kex_compiler.static_names[i].text, KIND_VARIABLE);
  kex_compiler.instance_name_count = 0;
  kex_compiler.static_name_count = 0;
  kex_pop();
}

// Declarations until the end of input.
static void compile_declarations() {
  for (;;) {
    int16_t token = kex_scan_token();
    if (token == TK_EOF) return;
    if (token == TK_IDENT) {
      KexName name;
      snprintf(name.text, sizeof name.text, "%s", kex_scanner.token_text);
      token = kex_scan_token();
      if (token == '(') {
        compile_function(name.text);
      } else if (token == TK_SCOPE) {
        KexValue* class_value = kex_push(find_class(name.text)->value);
        compile_member_function(class_value);
        kex_pop();
      } else {
        kex_scan_error("Expecting a function declaration");
      }
    } else if (token == TK_CLASS) {
      compile_class();
    } else {
      kex_scan_error("Expecting a declaration");
    }
  }
}

bool kex_compile(KexByteReader reader, void* handle) {
  // Values a failed declaration left on the stack protect nothing that
  // lives on; dropping them keeps repeated failing compiles from filling it.
  KexValue* entry_sp = kex_sp;
  bool compiled = kex_protect([&] {
    if (kex_compiler.code_buffer == nullptr || kex_compiler.literal_list == nullptr) kex_error("Insufficient memory");
    kex_scan_begin(reader, handle);
    kex_compiler_reset();
    compile_declarations();
  });
  // Nothing of an abandoned function stays a root of the collector.
  kex_compiler_reset();
  kex_sp = entry_sp;
  return compiled;
}

int32_t kex_source_line(const KexVector* code, int32_t offset, char* source, int32_t capacity) {
  if (capacity > 0) source[0] = 0;
  if (code == nullptr || code->count < 4) return 0;
  const KexValue& last = code->values[code->count - 1];
  if (last.type != KEX_STRING) return 0;
  const KexString* lines = kex_as_string(last);
  int32_t i = 0;
  while (i < lines->length && lines->bytes[i] != 0) i++;
  if (capacity > 0) {
    int32_t n = i < capacity - 1 ? i : capacity - 1;
    memcpy(source, lines->bytes, (size_t)n);
    source[n] = 0;
  }
  int32_t line = 0;
  for (int32_t e = i + 1; e + 4 <= lines->length; e += 4) {
    int32_t at = lines->bytes[e] | (lines->bytes[e + 1] << 8);
    if (at > offset) break;
    line = lines->bytes[e + 2] | (lines->bytes[e + 3] << 8);
  }
  return line;
}
