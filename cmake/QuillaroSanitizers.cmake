# Sanitizer and fuzzing builds (test builds, never shipped). The flags are set for the
# whole directory before the framework is added, so JUCE's modules are instrumented
# too and a fault is seen wherever it lies; add_link_options reaches executables,
# shared libraries and the plug-in module alike.
#
#   QUILLARO_SANITIZE=address,undefined   ASan + UBSan: unit, render and host tests,
#                                         the validator over the instrumented bundle
#   QUILLARO_SANITIZE=thread              TSan: the tests that run more than one thread
#   QUILLARO_BUILD_FUZZERS=ON             libFuzzer targets (clang, with address,undefined)
#
# Our executables carry their runtime options and suppression files themselves
# (quillaro_use_sanitizer_defaults), so a test runs the same from ctest, by hand or
# during test discovery. QUILLARO_SANITIZER_ENVIRONMENT gives the same to a program
# that is not ours and loads the instrumented bundle.

set(QUILLARO_SANITIZER_ENVIRONMENT "")

function(quillaro_use_sanitizer_defaults target)
    if(QUILLARO_SANITIZE)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/sanitizers/SanitizerDefaults.cpp")
        target_compile_definitions(${target} PRIVATE
            QUILLARO_SANITIZER_DIR="${PROJECT_SOURCE_DIR}/tests/sanitizers")
    endif()
endfunction()

if(QUILLARO_BUILD_FUZZERS AND NOT QUILLARO_SANITIZE STREQUAL "address,undefined")
    message(FATAL_ERROR "QUILLARO_BUILD_FUZZERS needs QUILLARO_SANITIZE=address,undefined")
endif()
if(QUILLARO_BUILD_FUZZERS AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLARO_BUILD_FUZZERS needs clang (libFuzzer), got ${CMAKE_CXX_COMPILER_ID}")
endif()

if(NOT QUILLARO_SANITIZE)
    return()
endif()

if(NOT QUILLARO_SANITIZE MATCHES "^(address,undefined|thread)$")
    message(FATAL_ERROR "QUILLARO_SANITIZE must be empty, address,undefined or thread, got '${QUILLARO_SANITIZE}'")
endif()

set(QUILLARO_SANITIZER_DIR "${CMAKE_CURRENT_SOURCE_DIR}/tests/sanitizers")

# Frame pointers and line tables give readable reports at little build cost.
add_compile_options(-fsanitize=${QUILLARO_SANITIZE} -fno-omit-frame-pointer -g1)
add_link_options(-fsanitize=${QUILLARO_SANITIZE})
if(QUILLARO_BUILD_FUZZERS)
    # Coverage for libFuzzer on every object; only the fuzz targets link its main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QUILLARO_SANITIZE STREQUAL "address,undefined")
    # The validator is an uninstrumented executable: it loads the instrumented bundle
    # with the runtime preloaded.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(runtime_name libclang_rt.asan-x86_64.so)
    else()
        set(runtime_name libasan.so)
    endif()
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${runtime_name}
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS "${asan_runtime}")
        message(FATAL_ERROR "The AddressSanitizer runtime ${runtime_name} was not found")
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # clang links its static runtime into executables only, which leaves a module's
        # calls into it undefined, and the plug-in links with --no-undefined. The shared
        # runtime serves both; our executables find it through their run path.
        get_filename_component(asan_runtime_dir "${asan_runtime}" DIRECTORY)
        add_link_options(-shared-libsan "-Wl,-rpath,${asan_runtime_dir}")
    endif()
    set(QUILLARO_SANITIZER_ENVIRONMENT
        "LD_PRELOAD=${asan_runtime}"
        "ASAN_OPTIONS=detect_leaks=1"
        "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${QUILLARO_SANITIZER_DIR}/ubsan.supp"
        "LSAN_OPTIONS=suppressions=${QUILLARO_SANITIZER_DIR}/lsan.supp")
endif()
