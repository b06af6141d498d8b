# ctest starts the costliest tests first. A fresh build folder has no timings of its own yet, so the long
# tests carry their rough run time in seconds here: started late, one of them would run alone at the end
# of a run on a small machine.
set(KELVARA_LONG_TESTS
    sync_tst_syncfaults 200 login_tst_biometriclogin 150 encryption_tst_safeconverter 135
    login_tst_logincontroller 105 sync_tst_synckill 150 sync_tst_syncherexecution 70
    encryption_tst_drivemanagerrules 65 sync_tst_multisyncher 60 db_tst_dravodbcleaner 60
    db_tst_syncsettingsdao 40 ui_mainwindow_tst_mainwindow 40 login_tst_loginerrors 35 login_tst_loginstates 35
    encryption_tst_drivemanager 30 ui_mainwindow_tst_globalactionsflows 40 app_tst_firstjourney 35
    ui_wizard_tst_uninstallerdrive 35 ui_settings_tst_settingsdrive 20)

# AUTOMOC compiles the meta-object code of a program's listed headers in one generated file. Where no
# listed header declares a meta-object, that file is empty, and reading the precompiled headers would be
# nearly all of its compile time.
function(_kelvara_skip_headers_for_empty_moc_file target)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "\\.h$")
            get_filename_component(path "${source}" ABSOLUTE)
            file(STRINGS "${path}" meta_objects REGEX "Q_(OBJECT|GADGET|NAMESPACE)")
            if(meta_objects)
                return()
            endif()
        endif()
    endforeach()
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# kelvara_link_test_runtime(<target>)
#
# Linked statically, every test program would carry its own copy of the libraries it uses: with the
# sanitizers 100 to 180 MB a program, over 20 GB for the suite, more than a build machine may have free.
# A test program links kelvara_test_runtime first, the one shared library that holds all of the build's
# static libraries (kelvara_add_test_runtime); the linker then finds every symbol of theirs there and
# takes none of their objects into the program. The static libraries stay on the program's link line
# for their include folders and the system libraries they need.
function(kelvara_link_test_runtime target)
    target_link_libraries(${target} PRIVATE kelvara_test_runtime)
endfunction()

# The static library targets defined in <dir> and the folders below it.
function(_kelvara_static_libraries dir out)
    set(found)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _kelvara_static_libraries("${subdir}" below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Builds kelvara_test_runtime from every static library of the build; called once all are defined.
function(kelvara_add_test_runtime)
    _kelvara_static_libraries("${CMAKE_SOURCE_DIR}" libraries)
    set(anchor "${CMAKE_BINARY_DIR}/kelvara_test_runtime.cpp")
    file(CONFIGURE OUTPUT "${anchor}" CONTENT "// The test programs' shared library: its objects come from the static libraries it links whole.\n")
    add_library(kelvara_test_runtime SHARED "${anchor}")
    set(whole)
    foreach(library IN LISTS libraries)
        list(APPEND whole "$<TARGET_FILE:${library}>")
    endforeach()
    add_dependencies(kelvara_test_runtime ${libraries})
    # Objects of a shared library must be position independent; those of Qt's users already are.
    set_target_properties(${libraries} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    # Whole archives: a test may use any object, not only those another object of the library needs.
    # Listed again after them, the libraries bring the system libraries they link.
    target_link_libraries(kelvara_test_runtime PRIVATE "-Wl,--whole-archive" ${whole} "-Wl,--no-whole-archive"
                          ${libraries})
    set_target_properties(kelvara_test_runtime PROPERTIES UNITY_BUILD OFF)
endfunction()

# kelvara_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [WIDGETS])
#
# Builds one Qt Test program and registers it with CTest. Every test runs through
# tests/run_isolated.sh, which gives it a fresh HOME and XDG folders, so no test
# touches the real user's files or sees another test's settings.
function(kelvara_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    kelvara_link_test_runtime(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_compile_definitions(${T_NAME} PRIVATE KELVARA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    _kelvara_skip_headers_for_empty_moc_file(${T_NAME} ${T_SOURCES})
    # A test program is one file or nearly so: a unity build would gain nothing, and GCC warns about the
    # file-local types of a test file it then reads as an included file.
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD OFF)
    add_test(NAME ${T_NAME}
             COMMAND "${CMAKE_SOURCE_DIR}/tests/run_isolated.sh" $<TARGET_FILE:${T_NAME}>)
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Qt Test's own watchdog ends a test function after 300 s, counting all its data rows; it follows
    # the program's time-out instead, so a table of slow rows on a busy machine is not cut short.
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${T_TIMEOUT}000;QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    list(FIND KELVARA_LONG_TESTS ${T_NAME} cost_index)
    if(cost_index GREATER_EQUAL 0)
        math(EXPR cost_index "${cost_index} + 1")
        list(GET KELVARA_LONG_TESTS ${cost_index} seconds)
        set_tests_properties(${T_NAME} PROPERTIES COST ${seconds})
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# kelvara_screenshot_program(<target>)
#
# Marks a program that draws screens into picture files. A build without KELVARA_BUILD_SCREENSHOTS
# still configures it, so a broken file list shows, but builds it only when asked for by name.
function(kelvara_screenshot_program target)
    if(NOT KELVARA_BUILD_SCREENSHOTS)
        set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
endfunction()

# Runs a test program as several tests side by side, one per value of an environment variable that tells
# the program which part of its cases to run: kelvara_add_test_shards(<test> <variable> <first> <other>...).
# The test itself takes the first value; each other value makes a test <test>_<value> (":" and "/" in the
# value become "_").
function(kelvara_add_test_shards test variable first)
    # ONLY names the test functions the further shards run (the first runs them all); COST their scheduling cost.
    cmake_parse_arguments(SHARD "" "COST" "ONLY" ${ARGN})
    if(NOT SHARD_COST)
        set(SHARD_COST 40)
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${variable}=${first}")
    get_test_property(${test} ENVIRONMENT environment)
    foreach(value IN LISTS SHARD_UNPARSED_ARGUMENTS)
        string(REGEX REPLACE "[:/]" "_" suffix "${value}")
        list(TRANSFORM environment REPLACE "^${variable}=.*$" "${variable}=${value}" OUTPUT_VARIABLE shard_environment)
        add_test(NAME ${test}_${suffix}
                 COMMAND "${CMAKE_SOURCE_DIR}/tests/run_isolated.sh" $<TARGET_FILE:${test}> ${SHARD_ONLY})
        set_tests_properties(${test}_${suffix} PROPERTIES TIMEOUT 900 COST ${SHARD_COST} ENVIRONMENT "${shard_environment}")
    endforeach()
endfunction()
