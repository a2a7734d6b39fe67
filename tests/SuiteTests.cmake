# Run by CTest before it runs anything: lists the suites of one test program and adds its CTest tests, either one
# per suite (vx_per_suite: the slow end-to-end suites then run in parallel, each suite's cases sharing one start-up)
# or one for the whole program (where a start-up and its leak check cost more than the cases: a process per case
# spent most of its time starting). Either way the suites that read pixels back from real OpenGL (named Gl and a
# capital) are a test of their own, labelled gl. The list is kept beside the program and made again only when the
# program is newer.
#
# Set by the caller: vx_program, vx_folder (the CTest names' prefix), vx_per_suite, vx_labels, vx_timeout,
# vx_suite_timeouts (Suite=SECONDS entries for suites that take longer), vx_directory (where the tests run),
# vx_environment (NAME=VALUE entries), vx_list (the file that keeps the suites' names).

if(NOT EXISTS "${vx_program}")
    # Not built: one test that fails and says so, in place of the suites.
    add_test("${vx_folder}.NOT_BUILT" "${vx_program}_NOT_BUILT")
    return()
endif()

if(NOT EXISTS "${vx_list}" OR "${vx_program}" IS_NEWER_THAN "${vx_list}")
    foreach(entry IN LISTS vx_environment)
        if(entry MATCHES "^([^=]+)=(.*)$")
            set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
        endif()
    endforeach()
    # Listing a sanitizer build's tests can take many seconds on a loaded machine.
    execute_process(COMMAND "${vx_program}" --gtest_list_tests
                    WORKING_DIRECTORY "${vx_directory}"
                    TIMEOUT 120
                    RESULT_VARIABLE status
                    OUTPUT_VARIABLE listing
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cannot list the tests of ${vx_program} (${status}):\n${listing}${errors}")
    endif()

    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    foreach(line IN LISTS lines)
        # A suite's line ends its name with a dot (a typed or parameterised suite's comment follows); its cases'
        # lines are indented under it.
        if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
            set(suite "${CMAKE_MATCH_1}")
            if(NOT suite MATCHES "^DISABLED_")
                list(APPEND suites "${suite}")
            endif()
        endif()
    endforeach()
    if(NOT suites)
        message(FATAL_ERROR "${vx_program} lists no tests:\n${listing}")
    endif()
    file(WRITE "${vx_list}" "${suites}")
endif()

function(vx_add_test name filter labels)
    set(timeout ${vx_timeout})
    foreach(entry IN LISTS vx_suite_timeouts)
        if(entry MATCHES "^([^=]+)=(.*)$")
            if("${vx_folder}.${CMAKE_MATCH_1}" STREQUAL "${name}")
                set(timeout ${CMAKE_MATCH_2})
            endif()
        endif()
    endforeach()
    add_test("${name}" "${vx_program}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES
        WORKING_DIRECTORY "${vx_directory}"
        TIMEOUT ${timeout}
        LABELS "${labels}"
        ENVIRONMENT "${vx_environment}")
endfunction()

file(READ "${vx_list}" suites)
set(gl_suites "")
foreach(suite IN LISTS suites)
    if(suite MATCHES "^Gl[A-Z]")
        list(APPEND gl_suites "${suite}.*")
        if(vx_per_suite)
            vx_add_test("${vx_folder}.${suite}" "${suite}.*" "${vx_labels};gl")
        endif()
    elseif(vx_per_suite)
        vx_add_test("${vx_folder}.${suite}" "${suite}.*" "${vx_labels}")
    endif()
endforeach()
if(NOT vx_per_suite)
    # The read-back suites run on SDL's offscreen driver (EGL on Mesa, no display).
    string(REPLACE ";" ":" gl_filter "${gl_suites}")
    if(gl_filter)
        vx_add_test("${vx_folder}" "-${gl_filter}" "${vx_labels}")
        vx_add_test("${vx_folder}.Gl" "${gl_filter}" "${vx_labels};gl")
    else()
        vx_add_test("${vx_folder}" "*" "${vx_labels}")
    endif()
endif()
