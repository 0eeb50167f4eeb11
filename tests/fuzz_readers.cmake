# The fuzz build's targets over porvik's readers of outside files: the settings file and the
# CSV import. Included by the top CMakeLists.txt with PORVIK_FUZZ (clang), after the CGI
# program; the engine libraries they need are built here with the fuzzer's coverage and the
# sanitizers.
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
add_subdirectory(files)
add_subdirectory(directory)
add_subdirectory(site)
add_subdirectory(tools)

set(PORVIK_FUZZ_RUNNER ${PROJECT_SOURCE_DIR}/tests/cgi/run_fuzz.sh)

# porvik.conf: the reader alone (login/SettingsFile, libsodium), without Qt.
add_executable(fuzz_settings_file tests/login/fuzz_settings_file.cpp login/SettingsFile.cpp)
target_include_directories(fuzz_settings_file PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_settings_file PRIVATE porvik_files PkgConfig::SODIUM)
target_link_options(fuzz_settings_file PRIVATE -fsanitize=fuzzer,address,undefined)
add_test(NAME settings_file_fuzz
    COMMAND ${PORVIK_FUZZ_RUNNER} $<TARGET_FILE:fuzz_settings_file>
            ${PROJECT_SOURCE_DIR}/tests/login/fuzz_corpus)
set_tests_properties(settings_file_fuzz PROPERTIES LABELS fuzz TIMEOUT 900)

# The CSV import as a dry run, over inputs up to 64 KiB (a record may span several blocks).
add_executable(fuzz_csv_import tests/tools/fuzz_csv_import.cpp)
target_link_libraries(fuzz_csv_import PRIVATE porvik_tools)
target_link_options(fuzz_csv_import PRIVATE -fsanitize=fuzzer,address,undefined)
add_test(NAME csv_import_fuzz
    COMMAND ${PORVIK_FUZZ_RUNNER} $<TARGET_FILE:fuzz_csv_import>
            ${PROJECT_SOURCE_DIR}/tests/tools/fuzz_corpus)
set_tests_properties(csv_import_fuzz PROPERTIES LABELS fuzz TIMEOUT 900
    ENVIRONMENT "PORVIK_FUZZ_MAX_LEN=65536")
