// ThreadSanitizer's built-in suppressions for this suite: OpenAL Soft is not instrumented, so the copies its own
// device thread and its API make under its own (invisible to the sanitizer) lock-free protocol look like races.
// Reports from inside the library are left to it; every race that involves this project's code still counts.
extern "C" const char *__tsan_default_suppressions() { return "called_from_lib:libopenal.so.1\n"; }
