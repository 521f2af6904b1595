// The leak check of program exit, for programs that end with _Exit.
#pragma once

// Under AddressSanitizer with leak detection on: reports every block no
// longer reachable and ends the program with the sanitizer's failure status
// if there is one. Otherwise does nothing.
void check_leaks_now();
// True in a build with the leak check (AddressSanitizer): only there is
// memory still held at exit worth giving back first.
bool leak_check_built_in();
