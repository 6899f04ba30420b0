# zb_add_qtest(NAME source... LIBS lib...) : one Qt Test executable, registered with CTest,
# run with QT_QPA_PLATFORM=offscreen and a private XDG_RUNTIME_DIR (a folder of its own
# under the build dir, made here with owner-only rights) and a private TMPDIR, so the
# clearing of earlier exports at start-up never reaches the user's own temporary
# folder. The test links zb_testsupport.
function(zb_add_qtest name)
    cmake_parse_arguments(PARSE_ARGV 1 ZB_QTEST "" "" "LIBS")
    if(NOT ZB_QTEST_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "zb_add_qtest(${name}): no source files")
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
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${runtime_dir};TMPDIR=${temp_dir}"
        TIMEOUT 600)
endfunction()
