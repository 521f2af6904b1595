// Ignores its arguments and ends at once with status 1, conventionally failure.
int main(int, char**) { return 1; }
