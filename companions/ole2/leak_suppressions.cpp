// Sanitizer builds only: the leak checker skips what libolecf itself leaks when it refuses a damaged file.
extern "C" const char* __lsan_default_suppressions() {
    // libolecf 20181231 drops its short-sector table buffers on some failed opens; the process
    // that opened the file (a converter run) ends soon after, so nothing accumulates.
    return "leak:libolecf_io_handle_read_ssat\n"
           "leak:libolecf_io_handle_read_sat\n";
}
