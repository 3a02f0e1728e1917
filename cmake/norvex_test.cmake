# norvex_add_test(name source...): a GoogleTest program linked with the engine, run by CTest.
function(norvex_add_test name)
  add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/log_capture.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE norvex_core GTest::gtest GTest::gmock)
  norvex_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
