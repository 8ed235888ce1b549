// A broken property of a fuzz target stops the run the way a sanitizer report does: a line on the
// sanitizer's report stream (which stays open when a target's own stderr is closed) and abort(),
// which libFuzzer records as a crash and saves the input for.
#pragma once

#include <cstdlib>
#include <sanitizer/common_interface_defs.h>

#define FUZZ_CHECK_TEXT(x) #x
#define FUZZ_CHECK_LINE(x) FUZZ_CHECK_TEXT(x)
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            __sanitizer_report_error_summary("property broken: " __FILE__                          \
                                             ":" FUZZ_CHECK_LINE(__LINE__) ": " #condition);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
