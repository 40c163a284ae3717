// Runtime options of the sanitizer builds, compiled into each of our test programs so
// that they hold however a program is started: from ctest, by hand, or during test
// discovery. Options set in the environment still override them.

#define QUILLARO_DEFAULT_OPTIONS(name, text)                                                                                     \
    extern "C" const char* name();                                                                                               \
    extern "C" __attribute__ ((visibility ("default"), used)) const char* name() { return text; }

// Any report that is not suppressed ends the program with a failure.
QUILLARO_DEFAULT_OPTIONS (__asan_default_options, "detect_stack_use_after_return=1:detect_leaks=1")
QUILLARO_DEFAULT_OPTIONS (__ubsan_default_options,
                          "halt_on_error=1:print_stacktrace=1:suppressions=" QUILLARO_SANITIZER_DIR "/ubsan.supp")
QUILLARO_DEFAULT_OPTIONS (__lsan_default_options, "suppressions=" QUILLARO_SANITIZER_DIR "/lsan.supp")
// A program may add its own (QUILLARO_TSAN_PROGRAM_OPTIONS, beginning with a colon).
#ifndef QUILLARO_TSAN_PROGRAM_OPTIONS
#    define QUILLARO_TSAN_PROGRAM_OPTIONS ""
#endif
QUILLARO_DEFAULT_OPTIONS (__tsan_default_options, "halt_on_error=1:second_deadlock_stack=1:suppressions=" QUILLARO_SANITIZER_DIR
                                                  "/tsan.supp" QUILLARO_TSAN_PROGRAM_OPTIONS)
