# Every string-table key the code looks up is in the English tables (resources/strings/en).
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME strings.table
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/check-strings.py ${PROJECT_SOURCE_DIR})
