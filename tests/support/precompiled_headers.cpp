// Compiled only to make the test files' precompiled headers (tests/CMakeLists.txt).
