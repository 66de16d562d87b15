# Test programs and their labels. Every test program is declared once with
# tressik_add_test, which builds it, registers its cases with CTest and gives every case the
# labels of its program. Scripts pick tests by label (ctest -L threads), never by name, so a
# case added to a labelled program runs wherever its labels say without a script changing.
#
#   threads   drives the checker's or the window's threads: run again under ThreadSanitizer
#   portable  runs on every host: cross-built for Windows as well and run under Wine
#   process   starts a built program (the checker, a window, a helper) as a process
#   window    the administration window's tests
#   unprivileged  has rows named *Unprivileged* about what the system denies a user
#             without privileges: the Windows step runs them once more as such a user
#             (Wine run as root reads every file)
#
# tressik_test_label_targets() then makes one target per label, tests_<label>, that builds
# every program with that label (and what those programs start), so a build for one label
# compiles only what that label runs; and writes the paths of those programs, one a line,
# to test-programs/<label>.txt in the build folder, for scripts that run them by hand.
set(TRESSIK_TEST_LABELS threads portable process window unprivileged)

# tressik_add_test(<name> SOURCES <file>... [LABELS <label>...]
#                  [LIBRARIES <library>...] [DEFINITIONS <definition>...] [DEPENDS <target>...]
#                  [ENVIRONMENT <variable=value>...] [TIMEOUT <seconds>] [RUNNER <command>...])
# RUNNER: the command that starts the program, given its path as the last argument
# (default: the program itself, under the cross-compiling emulator where there is one).
# GTest::gtest_main is linked unless LIBRARIES brings a main() of its own with GTest::gtest.
function(tressik_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "TIMEOUT"
                        "SOURCES;LABELS;LIBRARIES;DEFINITIONS;DEPENDS;ENVIRONMENT;RUNNER")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tressik_add_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  foreach(label ${ARG_LABELS})
    if(NOT label IN_LIST TRESSIK_TEST_LABELS)
      message(FATAL_ERROR "tressik_add_test(${name}): no label '${label}' "
                          "(the labels are ${TRESSIK_TEST_LABELS}, cmake/TressikTests.cmake)")
    endif()
    set_property(GLOBAL APPEND PROPERTY TRESSIK_TESTS_LABELLED_${label} ${name})
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()

  add_executable(${name} ${ARG_SOURCES})
  tressik_warnings(${name})
  if(NOT "GTest::gtest" IN_LIST ARG_LIBRARIES)
    list(APPEND ARG_LIBRARIES GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TRESSIK_TEST_SOURCES_DECLARED ${source})
  endforeach()

  if(CMAKE_CROSSCOMPILING OR ARG_RUNNER)
    # One entry per program: under Wine a start costs far more than a test case.
    if(ARG_RUNNER)
      add_test(NAME ${name} COMMAND ${ARG_RUNNER} $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
  else()
    # The cases are discovered after the build, so their properties are set by a script of
    # this folder's that CTest reads after the discovered list (a value given through
    # gtest_discover_tests' own PROPERTIES loses a list's separators on the way).
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_cases)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script}
         "if(${name}_cases)\n"
         "  set_tests_properties(\${${name}_cases} PROPERTIES TIMEOUT ${ARG_TIMEOUT}\n"
         "    LABELS [==[${ARG_LABELS}]==] ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# Fails the configuration if a file that matches pattern (a test program's source in this
# folder) is declared by no tressik_add_test: each program's labels are a decision, so a
# new one does not run unlabelled. Call after the folder's declarations.
function(tressik_require_declared_tests pattern)
  file(GLOB sources CONFIGURE_DEPENDS ${pattern})
  get_property(declared GLOBAL PROPERTY TRESSIK_TEST_SOURCES_DECLARED)
  foreach(source ${sources})
    if(NOT source IN_LIST declared)
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
      message(FATAL_ERROR "${shown} is a test program that no tressik_add_test declares: "
                          "declare it with its labels where the others of its folder are "
                          "(tests/Units.cmake for a unit; the labels: cmake/TressikTests.cmake)")
    endif()
  endforeach()
endfunction()

# One target per label with every program that has it (call once, after all declarations).
function(tressik_test_label_targets)
  foreach(label ${TRESSIK_TEST_LABELS})
    get_property(programs GLOBAL PROPERTY TRESSIK_TESTS_LABELLED_${label})
    add_custom_target(tests_${label})
    set(paths "")
    foreach(program ${programs})
      add_dependencies(tests_${label} ${program})
      string(APPEND paths "$<TARGET_FILE:${program}>\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs/${label}.txt CONTENT "${paths}")
  endforeach()
endfunction()
