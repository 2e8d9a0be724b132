option(ZV_TRACKED_NEW "Route global operator new/delete through the tracked allocator" ON)
option(ZV_BENCH "Build the benchmarks in bench/" OFF)
option(ZV_FUZZ "Build libFuzzer targets (clang only)" OFF)
set(ZV_SANITIZE "" CACHE STRING "Comma-separated sanitizers, e.g. address,undefined")
option(ZV_UNITY_BUILD "Compile each target's sources in batches (a cold build's time, scripts/test)" OFF)
set(ZV_TEST_UNITY_BATCH 8 CACHE STRING "Test sources per batch in a unity build")

# Compiles the target's sources in batches of <size> when ZV_UNITY_BUILD is on.
function(zv_unity_build target size)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${ZV_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${size})
endfunction()

# ccache sees paths relative to the project root and not the build folder's own path, so a second
# clone of the project (CI's, a work tree) reuses what the first one compiled.
find_program(ZV_CCACHE ccache)
if(ZV_CCACHE)
    set(ZV_CCACHE_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime ${ZV_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${ZV_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZV_CCACHE_LAUNCHER})
endif()

# Linking dominates a small change's rebuild, and every test program links the engine: lld, debug
# information left in the objects' own .dwo files, and a thin engine archive keep it short.
find_program(ZV_LLD ld.lld)
if(ZV_LLD)
    add_link_options(-fuse-ld=lld)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
endif()
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

add_compile_options(-Wall -Wextra)
# GCC 12 at -O3 reports a memcpy overlap inside std::string's operator+ (a literal plus a temporary
# string) that cannot happen; its -Wrestrict is off there so that real warnings stand out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()

if(ZV_SANITIZE)
    # The sanitizers bring their own allocator; ours would hide what they look for.
    set(ZV_TRACKED_NEW OFF CACHE BOOL "" FORCE)
    add_compile_options(-fsanitize=${ZV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    # The crash handler stays off so that the sanitizer's report reaches the console.
    add_compile_definitions(ZV_SANITIZE_BUILD=1)
    add_link_options(-fsanitize=${ZV_SANITIZE})
    # Mesa's software renderer loads LLVM with the GL driver, and libcurl loads GnuTLS and its
    # helpers with the HTTP module, after start-up, so their thread-local data lives in blocks that
    # glibc allocates from the heap for each thread. The leak checker's runtime guesses such a block's
    # bounds from a header that glibc's own allocator would put before it whenever the block starts
    # 16 bytes into a page; when the sanitizer's allocator happens to put it there, the checker reads
    # garbage bounds and stops with a fatal error at exit. Linked into the programs, these libraries
    # are loaded at start-up and their thread-local data is part of each thread's static block, which
    # the checker reads without guessing.
    find_file(ZV_MESA_SOFTWARE_DRIVER swrast_dri.so PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri NO_DEFAULT_PATH)
    find_library(ZV_CURL_LIBRARY curl)
    set(lateLibraries "")
    foreach(loader ${ZV_MESA_SOFTWARE_DRIVER} ${ZV_CURL_LIBRARY})
        execute_process(COMMAND ldd ${loader} OUTPUT_VARIABLE loaded ERROR_QUIET)
        string(APPEND lateLibraries "${loaded}")
    endforeach()
    foreach(name LLVM gnutls com_err p11-kit elf)
        if(lateLibraries MATCHES "lib${name}[^ \t]* => ([^ \t]+)")
            string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--push-state,--no-as-needed ${CMAKE_MATCH_1} -Wl,--pop-state")
        endif()
    endforeach()
endif()
