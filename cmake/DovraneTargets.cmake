# Flags every target of the project's own code shares.

if(DOVRANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(DOVRANE_SANITIZE_THREADS)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(DOVRANE_FUZZERS)
  # Coverage for libFuzzer in everything the fuzzers reach, with the same
  # sanitizers as the tests so that a fault stops the run.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(dovrane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(DOVRANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12's flow analysis reports false "maybe uninitialized" warnings in
    # the standard library once the sanitizers instrument it, and in moves
    # of std::optional<std::variant<...>> when optimising.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    # A private class whose members have file-local types is sound, but GCC
    # warns about it once a unity build includes the file into another.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # And when optimising, a copy of a short std::u16string literal inlined
    # into a unity batch is reported as reading past its end.
    target_compile_options(${target} PRIVATE -Wno-stringop-overread)
  endif()
endfunction()

# dovrane_test(NAME <name> SOURCES ... LIBRARIES ... [ENVIRONMENT ...] [SERIAL]
#              [TIMEOUT <seconds>])
# One executable per folder of tests; each GoogleTest case becomes a CTest
# test so that ctest -j spreads them over the cores, each in a home folder of
# its own (testing/TestMain.cpp). SERIAL runs each case alone, for programs
# that give another process a fixed time to act. TIMEOUT replaces the
# presets' 300 s for each case.
function(dovrane_test)
  cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  dovrane_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBRARIES} DovraneTestMain)
  # Test files are mostly the test framework's macros and literal data, slow
  # to optimise and quick to run: the sanitizer build compiles them without
  # optimisation (the code under test keeps its own flags) and parses the
  # framework's headers once per test executable.
  if(DOVRANE_SANITIZE)
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  list(LENGTH T_SOURCES sources)
  if(sources GREATER 2)
    target_precompile_headers(${T_NAME} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    DOVRANE_SHARED_DIR="${DOVRANE_SHARED_DIR}"
    DOVRANE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  # Each property goes in only with a value: an empty ENVIRONMENT would
  # take the next property's name as its value and drop the rest.
  set(properties)
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  if(T_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(T_TIMEOUT)
    list(APPEND properties TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Every source file in a tests/ folder is built into some program: a test
# file that no CMakeLists names would otherwise pass unnoticed, never run.
function(dovrane_check_tests_built)
  set(built)
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(dir ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE)
        list(APPEND built ${source})
      endforeach()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
  endwhile()

  file(GLOB test_folders LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*/tests)
  set(unbuilt)
  foreach(folder ${test_folders})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS ${folder}/*.cpp)
    foreach(file ${files})
      if(NOT file IN_LIST built)
        file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
        list(APPEND unbuilt ${name})
      endif()
    endforeach()
  endforeach()
  if(unbuilt)
    list(JOIN unbuilt ", " names)
    message(FATAL_ERROR "No test program builds ${names}: add it to the SOURCES of a "
                        "dovrane_test in its folder's CMakeLists.txt.")
  endif()
endfunction()

# dovrane_bundle_info(<target> IDENTIFIER <id> [DISPLAY_NAME <name>] [BUILD <number>])
# Writes the program's Info file beside its executable, "<program>-Info.plist":
# what an app bundle's Info.plist holds on a Mac, read through mac::Bundle.
# The short version is the project's; the build defaults to it too.
function(dovrane_bundle_info target)
  cmake_parse_arguments(I "" "IDENTIFIER;DISPLAY_NAME;BUILD" "" ${ARGN})
  if(NOT I_BUILD)
    set(I_BUILD ${PROJECT_VERSION})
  endif()
  set(display "")
  if(I_DISPLAY_NAME)
    set(display "  <key>ProductDisplayName</key><string>${I_DISPLAY_NAME}</string>\n")
  endif()
  file(GENERATE OUTPUT "$<TARGET_FILE:${target}>-Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
  <key>CFBundleIdentifier</key><string>${I_IDENTIFIER}</string>
  <key>CFBundleExecutable</key><string>$<TARGET_FILE_NAME:${target}></string>
${display}  <key>CFBundleShortVersionString</key><string>${PROJECT_VERSION}</string>
  <key>CFBundleVersion</key><string>${I_BUILD}</string>
</dict>
</plist>
")
endfunction()
