// Script functions as the targets of key and control bindings.
#include "shell/binding_calls.h"

#include <vector>

#include "platform/log.h"
#include "script/kex_call.h"

bool call_binding_script(const char* function, const BindingEvent& event) {
  if (!kex_is_function(function)) {
    log_printf("Binding: no function '%s'\n", function);
    return false;
  }
  std::vector<KexValue> seen = {kex_integer(event.value)};
  if (event.click) {
    seen.push_back(kex_integer(event.buttons));
    seen.push_back(kex_integer(event.x));
    seen.push_back(kex_integer(event.y));
  } else {
    seen.push_back(kex_integer(event.key));
  }
  // A built-in declares nothing and takes the value alone.
  int32_t declared = kex_declared_parameters(function);
  if (declared < 0) declared = 1;
  std::vector<KexValue> args;
  for (size_t i = 0; i < static_cast<size_t>(declared); i++) args.push_back(i < seen.size() ? seen[i] : kex_nil());
  return kex_call_with_arguments(function, args.data(), declared);
}
