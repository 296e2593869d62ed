# Build helpers shared by every folder.

# The libraries of app/ and native/ and the tests build without a warning: a new one fails their build
# (QEN_WARNINGS_AS_ERRORS=OFF to look at several at once). A warning from a third-party header is no
# reason to turn a flag off: include that header as a system one.
option(QEN_WARNINGS_AS_ERRORS "fail the build of the libraries and tests on a compiler warning" ON)
function(qen_warnings target)
  cmake_parse_arguments(W "AS_ERRORS" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(W_AS_ERRORS AND QEN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Unity builds of every library, test and benchmark: a target's sources compiled together, sixteen per
# compiler run (a test's up to 32, see qen_test_build), so that the headers they share are read, and the
# inline functions they share compiled, once per batch (16 took about 0.89x the CPU time of 8 on the
# application's batches). Two files of one target that define a file-private name alike (in anonymous
# namespaces or static) fail to compile with "redefinition of ..." once a batch holds both; give one of
# them a more specific name rather than keeping its file out of the batches. A file that misses
# an include can compile in a batch because an earlier file of the batch has it, or because a precompiled
# header has it: -DQEN_UNITY_BUILD=OFF -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds every file on its own
# and shows such faults. COROUTINES: GCC takes a source included into a batch for a header and warns of
# every file-private type that a coroutine frame of it holds (-Wsubobject-linkage); in a batch that is
# noise.
option(QEN_UNITY_BUILD "compile the sources of the libraries and tests in unity batches" ON)
function(qen_unity target)
  cmake_parse_arguments(U "COROUTINES" "" "" ${ARGN})
  if(QEN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    if(U_COROUTINES)
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# -O1 -g1: the sanitizer twins compile in about half the time and still give line numbers. Their test
# sources compile unoptimised (QEN_SANITIZE_TEST_FLAGS), as the plain tests do: the code under test is the
# libraries', and a test batch compiles in about 0.4x the CPU time of -O1.
set(QEN_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(QEN_SANITIZE_FLAGS -O1 -g1 ${QEN_SANITIZERS})
set(QEN_SANITIZE_TEST_FLAGS -O0 -g1 ${QEN_SANITIZERS})

# A native library in two variants: `name` and `name_asan`, the second built
# with AddressSanitizer and UndefinedBehaviorSanitizer. DEPS name other native
# libraries; the sanitizer variant links their sanitizer variants.
function(qen_native_library name)
  cmake_parse_arguments(L "" "TYPE" "SOURCES;PUBLIC_INCLUDES;DEPS" ${ARGN})
  if(NOT L_TYPE)
    set(L_TYPE STATIC)
  endif()
  foreach(variant IN ITEMS "" "_asan")
    set(t ${name}${variant})
    add_library(${t} ${L_TYPE} ${L_SOURCES})
    qen_warnings(${t} AS_ERRORS)
    qen_unity(${t})
    target_include_directories(${t} PUBLIC ${L_PUBLIC_INCLUDES})
    foreach(dep IN LISTS L_DEPS)
      target_link_libraries(${t} PUBLIC ${dep}${variant})
    endforeach()
    if(variant STREQUAL "_asan")
      target_compile_options(${t} PRIVATE ${QEN_SANITIZE_FLAGS})
      target_link_options(${t} PUBLIC -fsanitize=address,undefined)
    endif()
  endforeach()
endfunction()

# Paths of the build folder given to a test or benchmark program as definitions (NAME path ...), each
# relative to the program's own folder (`built_paths::of`, tests/app/support/built_paths.h, makes it whole
# again), so that the program's objects are the same in every checkout and ccache serves them to another.
function(qen_built_paths target)
  set(defines)
  while(ARGN)
    list(POP_FRONT ARGN name path)
    list(APPEND defines "${name}=\"$<PATH:RELATIVE_PATH,${path},$<TARGET_FILE_DIR:${target}>>\"")
  endwhile()
  target_compile_definitions(${target} PRIVATE ${defines})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/support)
endfunction()

# A GoogleTest executable whose tests ctest lists one by one (names end in
# TEST_SUFFIX where two executables run the same tests). With
# NO_GTEST_MAIN one of LIBS supplies main (app tests run inside a Qt application).
# PCH: the precompiled header to reuse (qen_test_pch_build); by default the application's one for the
# tests of app/ and GoogleTest's for the others.
function(qen_add_test name)
  cmake_parse_arguments(T "NO_GTEST_MAIN" "WORKING_DIRECTORY;TEST_SUFFIX;PCH" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qen_warnings(${name} AS_ERRORS)
  cmake_path(IS_PREFIX QEN_APP_TESTS_DIR ${CMAKE_CURRENT_SOURCE_DIR} in_app)
  if(NOT T_PCH)
    if(in_app)
      set(T_PCH qen_test_pch_qt)
    else()
      set(T_PCH qen_test_pch)
    endif()
  endif()
  qen_test_build(${name} ${T_PCH})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(NOT T_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(in_app)
    target_link_libraries(${name} PRIVATE app_fresh_services)
    set_property(GLOBAL APPEND PROPERTY QEN_APP_TEST_PROGRAMS $<TARGET_FILE:${name}>)
    # The program once more, all its tests in one process in a shuffled order, so that a test that depends
    # on what another left behind fails. Each program is a check of its own so that ctest runs them side by
    # side; their high cost starts them before the single tests, which fill the slots around them.
    add_test(NAME app_tests_shuffled.${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/shuffled_tests.sh $<TARGET_FILE:${name}>)
    set_tests_properties(app_tests_shuffled.${name} PROPERTIES LABELS unit TIMEOUT 900 COST 10000
      ENVIRONMENT "${T_ENV}")
  endif()
  # Listing a program's tests takes more than the default 5 s on a machine kept busy; a timeout there
  # fails the whole test run.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    TEST_SUFFIX "${T_TEST_SUFFIX}"
    PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${T_ENV}")
endfunction()

# How test executables compile: in unity batches of up to 32 sources (one for nearly every program: a
# test source's own code compiles in less time than the headers it shares with the others), with one
# precompiled header shared by many executables, unoptimised, which compiles the expanded test macros in
# about four fifths of the time of -O1 (the code under test is the libraries', compiled as the application
# is), and with line tables only as debug information, which is what a test's backtrace needs.
# -fpch-preprocess lets ccache cache a batch by its preprocessed text, as it must in another checkout
# (a batch names its sources by absolute paths). -fPIC, which Qt asks of the code that uses it, for every
# test: a precompiled header serves only code compiled with the same choice.
set(QEN_APP_TESTS_DIR ${CMAKE_SOURCE_DIR}/tests/app)
set(QEN_TEST_FLAGS -O0 -g1 -fpch-preprocess -fPIC)
function(qen_test_build target pch)
  qen_unity(${target} COROUTINES)
  set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE 32)
  target_compile_options(${target} PRIVATE ${QEN_TEST_FLAGS})
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# The owner of a precompiled header for tests: a small executable compiled as the tests are (OPTIONS
# for the sanitizer variant), so that its header stays valid for every test that reuses it. HEADERS are
# named in quotes from tests/ ([["support/gtest_pch.h"]]): the header that includes them then names no
# absolute path, and ccache serves it to another checkout.
function(qen_test_pch_build name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  add_executable(${name} ${CMAKE_SOURCE_DIR}/tests/support/pch_stub.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${QEN_TEST_FLAGS} ${P_OPTIONS})
  target_link_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# The main of the native tests, which applies the environment's locale.
set(QEN_NATIVE_TEST_MAIN ${CMAKE_SOURCE_DIR}/tests/native/test_main.cpp)

# A native test in two variants: `name` (label unit) against the plain
# libraries and `name_asan` (label sanitize) against their sanitizer variants.
function(qen_add_native_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  qen_add_test(${name} NO_GTEST_MAIN SOURCES ${T_SOURCES} ${QEN_NATIVE_TEST_MAIN} LIBS ${T_LIBS}
    LABELS unit ${T_LABELS})
  set(asan_libs)
  foreach(lib IN LISTS T_LIBS)
    list(APPEND asan_libs ${lib}_asan)
  endforeach()
  qen_add_test(${name}_asan NO_GTEST_MAIN SOURCES ${T_SOURCES} ${QEN_NATIVE_TEST_MAIN} LIBS ${asan_libs}
    LABELS sanitize ${T_LABELS}
    TEST_SUFFIX .asan
    PCH qen_test_pch_asan
    ENV "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  target_compile_options(${name}_asan PRIVATE ${QEN_SANITIZE_TEST_FLAGS})
  target_link_options(${name}_asan PRIVATE -fsanitize=address,undefined)
endfunction()

# A Google Benchmark program; built with everything, run only by hand. Its debug information is the
# application's (QEN_APP_DEBUG_FLAGS): what a profile needs.
# WIDGETS_MAIN: its entry is the shared one of the benchmarks that draw widgets.
function(qen_add_benchmark name)
  cmake_parse_arguments(B "WIDGETS_MAIN" "" "SOURCES;LIBS" ${ARGN})
  if(B_WIDGETS_MAIN)
    list(APPEND B_SOURCES ${CMAKE_SOURCE_DIR}/bench/widgets_bench_main.cpp)
  endif()
  add_executable(${name} ${B_SOURCES})
  qen_warnings(${name})
  qen_unity(${name} COROUTINES)
  target_compile_options(${name} PRIVATE ${QEN_APP_DEBUG_FLAGS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# A library of the application code, one per folder of app/, defined by that folder's CMakeLists from
# its own files. Its include root exposes only its own folder's headers, as "<folder>/<file>.h"; the
# roots of DEPS come along to its users, those of PRIVATE_DEPS to its own sources only, so an include of
# a folder it does not see fails to compile. DEPS are what the headers other folders include need,
# PRIVATE_DEPS what only its sources and its inner headers do. house/<name>.txt in the build lists its folder and every include directory it
# compiles with, house/<name>.passes those it passes on to its users, for the test that holds the
# README's map to the build.
# WIDGETS: the target compiles Qt Widgets code and reuses the precompiled header of app_ui; the others
# reuse that of app_base (Qt Core and QCoro only). Both headers are named in quotes from their include
# roots, so that the header that includes them names no absolute path and ccache serves another checkout.
# The application's code carries line tables and its functions as debug information (QEN_APP_DEBUG_FLAGS),
# what a backtrace and a profile need, not its variables and types; that compiles in about three quarters
# of the time of full debug information. Every target that reuses one of its precompiled headers compiles
# with the same.
set(QEN_APP_DEBUG_FLAGS -g1)
function(qen_app_library name)
  cmake_parse_arguments(L "WIDGETS" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  qen_warnings(${name} AS_ERRORS)
  target_compile_options(${name} PRIVATE ${QEN_APP_DEBUG_FLAGS})
  qen_unity(${name} COROUTINES)
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/app ${CMAKE_CURRENT_SOURCE_DIR})
  qen_include_root(${name} ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  if(name STREQUAL "app_base")
    target_precompile_headers(${name} PRIVATE [["base/pch.h"]])
  elseif(name STREQUAL "app_ui")
    target_precompile_headers(${name} PRIVATE [["ui/pch.h"]])
  elseif(L_WIDGETS)
    target_precompile_headers(${name} REUSE_FROM app_ui)
  else()
    target_precompile_headers(${name} REUSE_FROM app_base)
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/house/${name}.txt
    CONTENT "app/${folder}\n$<JOIN:$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>,\n>\n")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/house/${name}.passes
    CONTENT "$<JOIN:$<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>,\n>\n")
endfunction()

# Publishes `path` to `target` under an include root of its own: a folder's own headers as "<as>/<file>"
# (its subfolders are other targets and stay out), or one file as "<as>". <root>.shows names what the
# root publishes, relative to the source tree, for the test that holds the README's map to the build.
function(qen_include_root target as path)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  if(IS_DIRECTORY ${path})
    file(GLOB headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${path}/*.h ${path}/*.inc)
    qen_link_files(${root}/${as} "${headers}")
  else()
    get_filename_component(parent ${root}/${as} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${as})
      file(CREATE_LINK ${path} ${root}/${as} SYMBOLIC)
    endif()
  endif()
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${path})
  set_property(GLOBAL APPEND PROPERTY qen_shows_${target} ${shown})
  get_property(shows GLOBAL PROPERTY qen_shows_${target})
  list(JOIN shows "\n" shows)
  file(WRITE ${root}.shows "${shows}\n")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Makes `dir` hold a link to each of `files` and nothing else (a link of a file that went is dropped).
function(qen_link_files dir files)
  if(IS_SYMLINK ${dir})
    file(REMOVE ${dir})  # an older build linked the whole folder
  endif()
  file(MAKE_DIRECTORY ${dir})
  file(GLOB present LIST_DIRECTORIES true ${dir}/*)
  set(wanted)
  foreach(file IN LISTS files)
    get_filename_component(leaf ${file} NAME)
    list(APPEND wanted ${dir}/${leaf})
    if(NOT EXISTS ${dir}/${leaf})
      file(CREATE_LINK ${file} ${dir}/${leaf} SYMBOLIC)
    endif()
  endforeach()
  foreach(entry IN LISTS present)
    if(IS_SYMLINK ${entry} AND NOT entry IN_LIST wanted)
      file(REMOVE ${entry})
    endif()
  endforeach()
endfunction()
