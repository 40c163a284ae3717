# Build helpers shared by the plug-in, the tests, the benchmarks and the tools.

# JUCE's CMake sorts and de-duplicates VST3_CATEGORIES, so the factory's exact
# sub-category string is written into the generated definition directly.
function(quillaro_set_vst3_subcategories target subcategories)
    foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(definitions ${target} ${property})
        if(NOT definitions)
            continue()
        endif()
        list(FILTER definitions EXCLUDE REGEX "^JucePlugin_Vst3Category=")
        list(APPEND definitions "JucePlugin_Vst3Category=\"${subcategories}\"")
        set_property(TARGET ${target} PROPERTY ${property} "${definitions}")
    endforeach()
endfunction()

# The sound is defined in IEEE single precision: no fast-math, no contraction into
# FMA, and only the baseline x86-64 instruction set so the bundle runs anywhere.
# MSVC's /fp:precise keeps the written order and, since Visual Studio 2022, does not
# contract unless /fp:contract is given.
function(quillaro_use_exact_float_math target)
    if(MSVC)
        target_compile_options(${target} PUBLIC /fp:precise)
    elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PUBLIC -ffp-contract=off -fno-fast-math)
    endif()
endfunction()

# One source file compiled for a wider instruction set than the baseline: its code runs
# only after a check of the CPU. Without FMA, so that nothing is contracted.
function(quillaro_compile_for_instruction_set source set)
    if(MSVC)
        set(flags_avx2 /arch:AVX2)
        set(flags_avx512 /arch:AVX512)
    else()
        set(flags_avx2 -mavx2)
        set(flags_avx512 -mavx512f)
    endif()
    set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "${flags_${set}}")
endfunction()

# Release builds talk only to an https:// site; a test build may point the update
# check at a loopback http:// server.
function(quillaro_check_site_url url allow_loopback)
    if(url MATCHES "^https://[^/]+$")
        return()
    endif()
    if(allow_loopback AND url MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?$")
        return()
    endif()
    message(FATAL_ERROR "QUILLARO_SITE_URL must be an https:// base address without a path, got '${url}'")
endfunction()

# Test and tool executables link the plug-in's shared code and see the same
# headers and definitions without compiling the JUCE modules a second time.
function(quillaro_link_shared_code target)
    target_link_libraries(${target} PRIVATE Quillaro)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Quillaro,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Quillaro,COMPILE_DEFINITIONS>)
    quillaro_use_exact_float_math(${target})
endfunction()
