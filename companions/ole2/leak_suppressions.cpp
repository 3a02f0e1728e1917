// Sanitizer builds only: the leak checker skips what libolecf itself leaks when it refuses a damaged file.
extern "C" const char* __lsan_default_suppressions() {
    // libolecf 20181231 drops its sector tables, directory entries and error records on some
    // failed opens and reads; the process that opened the file (a converter run) ends soon
    // after, so nothing accumulates. Item handles are not listed: the reader frees every one.
    return "leak:libolecf_io_handle_read_ssat\n"
           "leak:libolecf_io_handle_read_sat\n"
           "leak:libolecf_directory_entry_initialize\n"
           "leak:libcerror_error_initialize\n"
           "leak:libcerror_error_set\n";
}
