// Sanitizer settings built into every test program, so that running one by hand behaves as under CTest.
// LeakSanitizer takes the project's suppressions, which name third-party libraries only.

extern "C" const char* __lsan_default_options()
{
    return "suppressions=" VX_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// The same __tls_get_addr setting as CTest's environment gives (see tests/CMakeLists.txt).
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" const char* __ubsan_default_options()
{
    return "print_stacktrace=1";
}
