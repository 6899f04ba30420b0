# zb_add_qtest(NAME source... [LABEL label] [TIMEOUT seconds] LIBS lib...) : one Qt
# Test executable, registered with CTest, run with QT_QPA_PLATFORM=offscreen and a
# private XDG_RUNTIME_DIR (a folder of its own under the build dir, made here with
# owner-only rights) and a private TMPDIR, so the clearing of earlier exports at
# start-up never reaches the user's own temporary folder. The test links
# zb_testsupport.
#
# Labels (ctest -L): unit (logic without windows, seconds), gui (real windows in
# this process), process (starts the program or the tool as its own process),
# reliability (crash safety, a second writer), bench (the benchmark's smoke run).
# Each label has a timeout that fits it; TIMEOUT sets another.
# Gives a test its label and that label's timeout, or the one given. A function,
# not variables, so bench/ and fuzz/ beside tests/ label theirs the same way.
function(zb_test_label test label)
    set(timeouts unit 60 gui 300 process 300 reliability 900 bench 300)
    list(FIND timeouts ${label} at)
    if(at LESS 0)
        message(FATAL_ERROR "zb_test_label(${test}): unknown label ${label}")
    endif()
    math(EXPR at "${at} + 1")
    list(GET timeouts ${at} timeout)
    if(ARGC GREATER 2 AND ARGV2)
        set(timeout ${ARGV2})
    endif()
    set_tests_properties(${test} PROPERTIES LABELS ${label} TIMEOUT ${timeout})
endfunction()

function(zb_add_qtest name)
    cmake_parse_arguments(PARSE_ARGV 1 ZB_QTEST "" "LABEL;TIMEOUT" "LIBS")
    if(NOT ZB_QTEST_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zb_add_qtest(${name}): no source files")
    endif()
    if(NOT ZB_QTEST_LABEL)
        set(ZB_QTEST_LABEL unit)
    endif()
    add_executable(${name} ${ZB_QTEST_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ZB_QTEST_LIBS} zb_testsupport Qt6::Test)

    set(runtime_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.runtime)
    file(MAKE_DIRECTORY ${runtime_dir})
    file(CHMOD ${runtime_dir} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(temp_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp)
    file(MAKE_DIRECTORY ${temp_dir})

    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TMPDIR=${temp_dir}")
    zb_test_label(${name} ${ZB_QTEST_LABEL} ${ZB_QTEST_TIMEOUT})
endfunction()
