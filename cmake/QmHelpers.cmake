# Shared build conventions: one library per layer, one test program per test folder.

macro(qm_set_common_flags)
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  # Usual hardening; _FORTIFY_SOURCE needs optimisation.
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_definitions(_FORTIFY_SOURCE=2)
  endif()
  add_compile_definitions(_GLIBCXX_ASSERTIONS QT_NO_KEYWORDS)
  add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  if(QM_BUILD_FUZZ)
    # Instrument all of the project's code for coverage; fuzz targets add the fuzzer's main.
    # Undefined behaviour stops the run like a crash, so that the fuzzer keeps the input.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
  elseif(QM_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endmacro()

# qm_library(NAME <target> [LIBS <deps>...])
# Compiles every .cpp in the calling folder (not its sub-folders) into a static library. The
# headers are listed too, so that a header added with a Q_OBJECT class is seen by moc in a build
# folder that was configured before it existed.
function(qm_library)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${ARG_NAME} STATIC ${srcs} ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
endfunction()

# qm_test(NAME <target> [LIBS <deps>...] [EXTRA_SOURCES <files>...] [KEYRING] [QAPP | GUIAPP])
# Every .cpp in the calling test folder becomes one GoogleTest program.
# QAPP gives the program a QCoreApplication, GUIAPP a QApplication (offscreen), before the tests run.
# KEYRING runs the whole program inside a private D-Bus session with an unlocked gnome-keyring.
function(qm_test)
  cmake_parse_arguments(ARG "KEYRING;QAPP;GUIAPP" "NAME" "LIBS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${srcs} ${ARG_EXTRA_SOURCES})
  if(ARG_GUIAPP)
    target_sources(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_compile_definitions(${ARG_NAME} PRIVATE QM_TEST_GUI_APP=1)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Widgets)
  elseif(ARG_QAPP)
    target_sources(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/QtTestMain.cpp)
    target_link_libraries(${ARG_NAME} PRIVATE Qt6::Core)
  else()
    target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main)
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${ARG_NAME} PRIVATE
    QM_FIXTURES_DIR="${QM_FIXTURES_DIR}"
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
  set(test_env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(ARG_KEYRING)
    add_test(NAME ${ARG_NAME}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-keyring $<TARGET_FILE:${ARG_NAME}>)
    set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT "${test_env}" LABELS keyring TIMEOUT 120)
  else()
    # Names come from the test programs alone (name generators), never from parameter bytes.
    gtest_discover_tests(${ARG_NAME} NO_PRETTY_VALUES
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${test_env}" TIMEOUT 300)
  endif()
endfunction()

# Adds each listed folder of the calling directory that has a CMakeLists.txt.
function(qm_add_existing_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
