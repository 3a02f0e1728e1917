/* The ABI host: loads Norvex.dll as a vendor's program does and checks the 32-bit Windows interface.
 *
 * It uses only LoadLibraryW, GetProcAddress and __stdcall function pointer
 * types of its own, and fills the 96-byte ScanConfig by offsets, so that it
 * sees exactly what a host built against the documented interface sees:
 * undecorated names, the callee-cleans convention, the record layout and the
 * result records. Then it runs a second copy of itself ("debuggee") under
 * DEBUG_ONLY_THIS_PROCESS and reads that copy's debugger output as a debugger
 * or a debug-output viewer would. Exit code 0 when every check passed.
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* Loads the library, calls its exports through hand-written function types and counts every
   expectation that fails. The first process checks null handles, then takes one handle through
   setup, the setters, the queue and a real scan whose callbacks fill a shared, locked record.
   After that it starts itself again under its own debugger and searches the collected output for
   the log of a rejected handle. The order matters: the queue check uninitialises the handle, and
   the scan check initialises it again. The failure count decides the exit code in both processes. */
typedef int(__stdcall *NoArgumentFn)(void);
typedef int(__stdcall *MakeHandleFn)(void **out);
typedef int(__stdcall *HandleFn)(void *handle);
typedef int(__stdcall *InitializeFn)(void *handle, const void *config);
typedef int(__stdcall *TextFn)(void *handle, const wchar_t *text);
typedef int(__stdcall *DateFn)(void *handle, const char *start, const char *end);
typedef int(__stdcall *FileFn)(void *handle, const wchar_t *path, const wchar_t *reported, unsigned value);
/* The library calls this type and the next two. Under __stdcall the called function removes its
   own arguments, so a callback with a different argument list would leave the caller's stack
   unbalanced. */
typedef int(__stdcall *ResultCallback)(void *context, int kind, const unsigned char *data, unsigned length);
typedef int(__stdcall *ProgressCallback)(void *context, const wchar_t *path, int percent, int scale);
typedef int(__stdcall *QueryCallback)(void *context);

/* The position of a name here is also the position of its address in g_exports, and the literal 29
   in the loops has to follow the length of this table. */
static const char *const kExportNames[29] = {
    "Norvex_Init", "Norvex_Uninit", "Norvex_MakeHandle", "Norvex_FreeHandle", "Norvex_Initilize",
    "Norvex_Uninitialize", "Norvex_StartScan", "Norvex_StopScan", "Norvex_IsScaning",
    "Norvex_WaitAllThreadIdle", "Norvex_ScanPath", "Norvex_SetScanPath", "Norvex_SetFileType",
    "Norvex_SetDocFileType", "Norvex_SetImgFileType", "Norvex_SetZipFileType", "Norvex_SetKeyword",
    "Norvex_SetExcludeKeyword", "Norvex_SetExcludePath", "Norvex_SetDateTime", "Norvex_MatchDocFile",
    "Norvex_MatchImgFile", "Norvex_MatchZipFile", "Norvex_PushFile", "Norvex_ParseFile",
    "Norvex_DocQueueCount", "Norvex_ImgQueueCount", "Norvex_ZipQueueCount", "Norvex_QueueCount",
};

/* The exports by name, in the order of kExportNames. */
static FARPROC g_exports[29];
/* Counts failures in this process alone. The debuggee has a count of its own and reports it
   through its exit code. */
static int g_failures;

/* A failed check is counted and printed, and the run goes on, so one run shows all failures it
   reaches. The do-while form makes the macro a single statement, which lets it stand as the body
   of a loop without braces. */
#define CHECK(condition, what)                                                 \
    do {                                                                       \
        if (!(condition)) {                                                    \
            ++g_failures;                                                      \
            printf("FAILED line %d: %s\n", __LINE__, what);                    \
        }                                                                      \
    } while (0)

/* Looks the name up by comparing strings, so a call site shows which export it uses. A name
   outside the table gives NULL. */
static FARPROC Export(const char *name) {
    int i;
    for (i = 0; i < 29; ++i) {
        if (strcmp(kExportNames[i], name) == 0) return g_exports[i];
    }
    return NULL;
}

#define CALL_HANDLE(name, handle) ((HandleFn)Export(name))(handle)
#define CALL_TEXT(name, handle, text) ((TextFn)Export(name))(handle, text)

/* Only a library that fails to load gives NULL. A missing export is counted and printed, and the
   loop goes on to report the others as well. */
static HMODULE LoadLibraryAndExports(void) {
    HMODULE library = LoadLibraryW(L"Norvex.dll");
    int i;
    if (library == NULL) return NULL;
    for (i = 0; i < 29; ++i) {
        g_exports[i] = GetProcAddress(library, kExportNames[i]);
        if (g_exports[i] == NULL) {
            ++g_failures;
            printf("FAILED: export %s missing\n", kExportNames[i]);
        }
    }
    return library;
}

/* ---- the configuration record, by offsets ---------------------------------- */

static void Put32(unsigned char *record, unsigned offset, DWORD value) { memcpy(record + offset, &value, 4); }
/* Pointer fields are four bytes wide in the record, so the address is narrowed to a DWORD. This
   matches the 32-bit interface under test. */
static void PutPointer(unsigned char *record, unsigned offset, const void *pointer) {
    DWORD value = (DWORD)(UINT_PTR)pointer;
    memcpy(record + offset, &value, 4);
}

/* ---- what the callbacks receive ---------------------------------------------- */

#define MAX_DELIVERED 16
/* The record's context pointer leads here, so the callbacks and the checks share it. The lock
   guards the counters and texts, because the scan may deliver from another thread while the main
   thread waits. */
typedef struct {
    CRITICAL_SECTION lock;
    int records;
    int results_ok;                         /* records whose "Result" is 1 */
    wchar_t paths[MAX_DELIVERED][MAX_PATH]; /* their "FilePath" values */
    wchar_t final_progress[256];
    int final_percent;
} Delivered;

/* Finds the top-level item `name` of a result record; its value and length. */
static const unsigned char *FindItem(const unsigned char *data, unsigned length, const char *name,
                                     unsigned char *type, unsigned *value_length) {
    /* An item is a name length byte, the name, a type byte, a four-byte size, the value and two
       more bytes. For "Result" with a four-byte value at offset 0, the type is at 7, the value at
       12 and the next item at 18. */
    unsigned at = 0;
    const size_t wanted = strlen(name);
    while (at < length) {
        const unsigned name_length = data[at];
        const unsigned header = at + 1 + name_length;
        DWORD size;
        /* The type byte and the four size bytes must lie inside the record before they are read. */
        if (header + 5 > length) return NULL;
        memcpy(&size, data + header + 1, 4);
        if (header + 5 + size + 2 > length) return NULL;
        /* The lengths are compared first, so a name that merely begins with the wanted one does
           not match. */
        if (name_length == wanted && memcmp(data + at + 1, name, wanted) == 0) {
            *type = data[header];
            *value_length = size;
            return data + header + 5;
        }
        at = header + 5 + size + 2;
    }
    return NULL;
}

/* Counts records of kind 2 and keeps their paths. A slot is taken before the items are looked up,
   so a record without a usable "FilePath" still counts but leaves an empty path, which
   WasDelivered will not match. */
static int __stdcall OnResult(void *context, int kind, const unsigned char *data, unsigned length) {
    Delivered *delivered = (Delivered *)context;
    unsigned char type = 0;
    unsigned size = 0;
    const unsigned char *value;
    EnterCriticalSection(&delivered->lock);
    if (kind == 2 && delivered->records < MAX_DELIVERED) {
        wchar_t *path = delivered->paths[delivered->records++];
        value = FindItem(data, length, "Result", &type, &size);
        /* The type and size are checked before the value is read. The low byte comes first in the
           value, so a stored 1 has 1 in its first byte. */
        if (value != NULL && type == 8 && size == 4 && value[0] == 1) ++delivered->results_ok;
        value = FindItem(data, length, "FilePath", &type, &size);
        /* The size is in bytes and the path in two-byte units, so a size of 40 means 20
           characters. Staying below MAX_PATH leaves room for the zero written after the copy. */
        if (value != NULL && type == 13 && size / 2 < MAX_PATH) {
            memcpy(path, value, size);
            path[size / 2] = 0;
        }
    }
    LeaveCriticalSection(&delivered->lock);
    return 1;
}

/* Keeps the text of a report with both percent and scale at 100 and ignores the others. A later
   such report replaces an earlier one, so the last one is what the scan check compares. */
static int __stdcall OnProgress(void *context, const wchar_t *path, int percent, int scale) {
    Delivered *delivered = (Delivered *)context;
    if (percent == 100 && scale == 100 && path != NULL) {
        EnterCriticalSection(&delivered->lock);
        /* At most 255 units are copied into the 256, and the last stays zero from the memset in
           RunHostChecks, so even a cut text is terminated. */
        wcsncpy(delivered->final_progress, path, 255);
        delivered->final_percent = percent;
        LeaveCriticalSection(&delivered->lock);
    }
    return 1;
}

/* Gives 0 while the context from the configuration record arrives, and 1 if it comes as NULL. The
   next callback works the same way. */
static int __stdcall NeverPause(void *context) { return context == NULL; }
static int __stdcall NeverStop(void *context) { return context == NULL; }

/* ---- a scan folder outside every excluded place -------------------------- */

static void WriteFileBytes(const wchar_t *path, const void *data, DWORD length) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE) {
        WriteFile(file, data, length, &written, NULL);
        CloseHandle(file);
    }
    /* The count stays 0 when the file cannot be created, so this one check covers both a failed
       open and a short write for non-empty data. */
    CHECK(written == length, "writing a scan file");
}

/* The order is used by index: entries 0, 1 and 3 hold a keyword and entry 2 does not.
   MakeScanFolder and CheckBackgroundScan both depend on that. */
static const wchar_t *const kScanFiles[] = {L"hit-ansi.txt", L"hit-wide.txt", L"miss.txt", L"sub\\hit-sub.txt"};

/* Creates <drive root>NorvexAbiHost-<pid> with three matching files and one without. */
static void MakeScanFolder(wchar_t *folder) {
    static const char ansi[] = "line one\r\nthe secret plan\r\n";
    /* Starts with the byte order mark, so the file begins with the bytes FF FE. Ending the literal
       after the mark also ends its hexadecimal escape. */
    static const wchar_t wide[] = L"\xFEFF" L"这是机密文件\r\n";
    static const char miss[] = "nothing to see here\r\n";
    wchar_t windows[MAX_PATH], path[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    /* The precision of 3 cuts a path such as C:\Windows to C:\, and the process id keeps the
       folders of simultaneous runs apart. */
    swprintf(folder, MAX_PATH, L"%.3lsNorvexAbiHost-%lu", windows, (unsigned long)GetCurrentProcessId());
    CreateDirectoryW(folder, NULL);
    swprintf(path, MAX_PATH, L"%ls\\sub", folder);
    CreateDirectoryW(path, NULL);
    swprintf(path, MAX_PATH, L"%ls\\%ls", folder, kScanFiles[0]);
    /* The string's terminating zero is left out, so the file holds text alone. The wide file below
       drops a whole two-byte unit for the same reason. */
    WriteFileBytes(path, ansi, sizeof ansi - 1);
    swprintf(path, MAX_PATH, L"%ls\\%ls", folder, kScanFiles[1]);
    WriteFileBytes(path, wide, sizeof wide - sizeof(wchar_t));
    swprintf(path, MAX_PATH, L"%ls\\%ls", folder, kScanFiles[2]);
    WriteFileBytes(path, miss, sizeof miss - 1);
    swprintf(path, MAX_PATH, L"%ls\\%ls", folder, kScanFiles[3]);
    WriteFileBytes(path, ansi, sizeof ansi - 1);
}

static void RemoveScanFolder(const wchar_t *folder) {
    wchar_t path[MAX_PATH];
    int i;
    for (i = 0; i < 4; ++i) {
        swprintf(path, MAX_PATH, L"%ls\\%ls", folder, kScanFiles[i]);
        DeleteFileW(path);
    }
    /* RemoveDirectoryW removes only empty directories, so the files go first, then the sub-folder,
       then the folder itself. */
    swprintf(path, MAX_PATH, L"%ls\\sub", folder);
    RemoveDirectoryW(path);
    RemoveDirectoryW(folder);
}

/* Compares full paths without regard to letter case. It reads the shared record without locking,
   so the caller has to hold the lock, as CheckBackgroundScan does. */
static int WasDelivered(const Delivered *delivered, const wchar_t *folder, const wchar_t *name) {
    wchar_t path[MAX_PATH];
    int i;
    swprintf(path, MAX_PATH, L"%ls\\%ls", folder, name);
    for (i = 0; i < delivered->records; ++i) {
        if (_wcsicmp(delivered->paths[i], path) == 0) return 1;
    }
    return 0;
}

/* ---- the checks --------------------------------------------------------------- */

static void CheckNullHandles(void) {
    /* Exports are grouped by argument list, because each group is called through one function
       type. With the single calls below, this function reaches 28 of the 29 exports;
       Norvex_MakeHandle is left to RunHostChecks, which needs its handle. */
    static const char *const handle_exports[] = {
        "Norvex_FreeHandle", "Norvex_Uninitialize", "Norvex_StartScan", "Norvex_StopScan",
        "Norvex_IsScaning", "Norvex_WaitAllThreadIdle", "Norvex_DocQueueCount",
        "Norvex_ImgQueueCount", "Norvex_ZipQueueCount", "Norvex_QueueCount"};
    static const char *const text_exports[] = {
        "Norvex_ScanPath", "Norvex_SetScanPath", "Norvex_SetFileType", "Norvex_SetDocFileType",
        "Norvex_SetImgFileType", "Norvex_SetZipFileType", "Norvex_SetKeyword",
        "Norvex_SetExcludeKeyword", "Norvex_SetExcludePath", "Norvex_MatchDocFile",
        "Norvex_MatchImgFile", "Norvex_MatchZipFile"};
    size_t i;
    CHECK(((NoArgumentFn)Export("Norvex_Init"))() == 1, "Norvex_Init returns 1");
    CHECK(((NoArgumentFn)Export("Norvex_Uninit"))() == 1, "Norvex_Uninit returns 1");
    for (i = 0; i < sizeof handle_exports / sizeof *handle_exports; ++i) {
        CHECK(CALL_HANDLE(handle_exports[i], NULL) == 0, handle_exports[i]);
    }
    for (i = 0; i < sizeof text_exports / sizeof *text_exports; ++i) {
        CHECK(CALL_TEXT(text_exports[i], NULL, L"x") == 0, text_exports[i]);
    }
    CHECK(((InitializeFn)Export("Norvex_Initilize"))(NULL, NULL) == 0, "Norvex_Initilize(NULL)");
    CHECK(((DateFn)Export("Norvex_SetDateTime"))(NULL, "", "") == 0, "Norvex_SetDateTime(NULL)");
    CHECK(((FileFn)Export("Norvex_PushFile"))(NULL, L"a", L"a", 0) == 0, "Norvex_PushFile(NULL)");
    CHECK(((FileFn)Export("Norvex_ParseFile"))(NULL, L"a", L"a", 0) == 0, "Norvex_ParseFile(NULL)");
}

static void CheckQueue(void *handle) {
    static const char *const counts[] = {"Norvex_DocQueueCount", "Norvex_ImgQueueCount",
                                         "Norvex_ZipQueueCount", "Norvex_QueueCount"};
    const FileFn push = (FileFn)Export("Norvex_PushFile");
    int i, pushed = 0;
    CHECK(push(handle, L"C:\\q\\a.docx", L"a.docx", 0) == 1, "push a document");
    CHECK(push(handle, L"C:\\q\\b.jpg", L"b.jpg", 0) == 1, "push an image");
    CHECK(push(handle, L"C:\\q\\c.zip", L"c.zip", 0) == 1, "push an archive");
    /* With one document, one image and one archive queued, all four counters must give 3: the
       expected value is the total, not a count for the kind in the name. */
    for (i = 0; i < 4; ++i) CHECK(CALL_HANDLE(counts[i], handle) == 3, counts[i]);
    while (push(handle, L"C:\\q\\d.cfg", L"d.cfg", 0) == 1 && pushed < 200) ++pushed;
    /* The three entries above plus 97 make 100, and the next push must fail. The bound of 200 in
       the loop ends it if the queue never refuses. */
    CHECK(pushed == 97, "the queue takes 100 entries and refuses the next");
    CHECK(CALL_HANDLE("Norvex_QueueCount", handle) == 100, "a full queue counts 100");
    /* The handle itself outlives this call: it is queried on the next line and initialised again
       for the background scan. */
    CHECK(CALL_HANDLE("Norvex_Uninitialize", handle) == 1, "Norvex_Uninitialize");
    CHECK(CALL_HANDLE("Norvex_QueueCount", handle) == 0, "uninitialising empties the queue");
}

static void CheckSetters(void *handle) {
    /* The list mixes three separators and ends with one. The check covers the return value alone,
       not how the list was split. */
    CHECK(CALL_TEXT("Norvex_SetDocFileType", handle, L"doc|docx;pdf,") == 1, "Norvex_SetDocFileType");
    CHECK(CALL_TEXT("Norvex_SetImgFileType", handle, L"jpg") == 1, "Norvex_SetImgFileType");
    CHECK(CALL_TEXT("Norvex_SetZipFileType", handle, NULL) == 1, "Norvex_SetZipFileType(NULL)");
    CHECK(CALL_TEXT("Norvex_SetExcludePath", handle, L"C:\\Nowhere") == 1, "Norvex_SetExcludePath");
    CHECK(CALL_TEXT("Norvex_SetExcludeKeyword", handle, NULL) == 1, "Norvex_SetExcludeKeyword");
    /* A full path with an upper-case extension is accepted here, while the unknown type on the
       next line must give 0. */
    CHECK(CALL_TEXT("Norvex_SetFileType", handle, L"C:\\a\\report.DOCX") == 1, "Norvex_SetFileType docx");
    CHECK(CALL_TEXT("Norvex_SetFileType", handle, L"xyz") == 0, "Norvex_SetFileType xyz");
    CHECK(((DateFn)Export("Norvex_SetDateTime"))(handle, NULL, "2099-12-31") == 1, "Norvex_SetDateTime");
    /* The default Flag selects the built-in type lists. */
    CHECK(CALL_TEXT("Norvex_MatchDocFile", handle, L"C:\\a\\b.DOCX") == 1, "Norvex_MatchDocFile");
    CHECK(CALL_TEXT("Norvex_MatchImgFile", handle, L"b.png") == 1, "Norvex_MatchImgFile");
    CHECK(CALL_TEXT("Norvex_MatchZipFile", handle, L"b.7z") == 1, "Norvex_MatchZipFile");
    CHECK(CALL_TEXT("Norvex_MatchDocFile", handle, L"b.exe") == 0, "Norvex_MatchDocFile exe");
    /* This holds only while no scan has been started, so the setters are checked before
       CheckBackgroundScan. */
    CHECK(CALL_HANDLE("Norvex_IsScaning", handle) == 0, "Norvex_IsScaning before a scan");
}

static void CheckBackgroundScan(void *handle, unsigned char *config, Delivered *delivered) {
    wchar_t folder[MAX_PATH];
    DWORD start;
    MakeScanFolder(folder);
    /* CheckQueue has uninitialised the handle, so the same configuration record is applied again
       before the keyword and folder are set. */
    CHECK(((InitializeFn)Export("Norvex_Initilize"))(handle, config) == 1, "Norvex_Initilize again");
    CHECK(CALL_TEXT("Norvex_SetKeyword", handle, L"secret|机密") == 1, "Norvex_SetKeyword");
    CHECK(CALL_TEXT("Norvex_SetScanPath", handle, folder) == 1, "Norvex_SetScanPath");
    CHECK(CALL_HANDLE("Norvex_StartScan", handle) == 1, "Norvex_StartScan");
    /* The elapsed time is an unsigned difference, which stays right when the tick counter wraps:
       from 0xFFFFFFF0 to 0x10 is 32 milliseconds. The wait gives up after two minutes. */
    start = GetTickCount();
    while (CALL_HANDLE("Norvex_IsScaning", handle) == 1 && GetTickCount() - start < 120000) Sleep(50);
    /* The loop above also ends on a timeout, so the state is asked once more to tell a finished
       walk from a stuck one. */
    CHECK(CALL_HANDLE("Norvex_IsScaning", handle) == 0, "the walk ends");
    CHECK(CALL_HANDLE("Norvex_StopScan", handle) == 1, "Norvex_StopScan");

    /* Held for all the comparisons, so that a late callback cannot change the record between them. */
    EnterCriticalSection(&delivered->lock);
    CHECK(delivered->records == 3, "three records delivered");
    CHECK(delivered->results_ok == 3, "each with Result 1");
    CHECK(WasDelivered(delivered, folder, kScanFiles[0]), "the ANSI file matched");
    CHECK(WasDelivered(delivered, folder, kScanFiles[1]), "the UTF-16 file matched");
    CHECK(WasDelivered(delivered, folder, kScanFiles[3]), "the file in a sub-folder matched");
    CHECK(!WasDelivered(delivered, folder, kScanFiles[2]), "the file without keyword is not delivered");
    /* The report must name 4 files checked, 3 matched and 0 encrypted, which fits the four files
       made by MakeScanFolder. */
    CHECK(wcscmp(delivered->final_progress,
                 L"检查完成，已检查文件数：4，命中文件数：3，加密文件数：0") == 0,
          "the final progress report");
    LeaveCriticalSection(&delivered->lock);
    RemoveScanFolder(folder);
}

static void RunHostChecks(void) {
    unsigned char config[96];
    wchar_t base[MAX_PATH], windows[MAX_PATH];
    void *handle = NULL;
    Delivered delivered;
    /* Clearing comes before the lock is initialised, since clearing afterwards would destroy the
       lock. It also supplies the empty paths and the terminators the callbacks count on. */
    memset(&delivered, 0, sizeof delivered);
    InitializeCriticalSection(&delivered.lock);

    CheckNullHandles();
    CHECK(((MakeHandleFn)Export("Norvex_MakeHandle"))(&handle) == 1 && handle != NULL, "Norvex_MakeHandle");

    GetWindowsDirectoryW(windows, MAX_PATH);
    swprintf(base, MAX_PATH, L"%.3lsNorvexAbiBase-%lu", windows, (unsigned long)GetCurrentProcessId());
    CreateDirectoryW(base, NULL);
    memset(config, 0, sizeof config);
    /* The first field holds the record's own size. One byte too few must be refused, and the
       handle must still accept the full 96 afterwards. */
    Put32(config, 0, 95);
    CHECK(((InitializeFn)Export("Norvex_Initilize"))(handle, config) == 0, "a 95-byte record is refused");
    Put32(config, 0, 96);
    PutPointer(config, 4, base);
    PutPointer(config, 8, L"AbiHost");
    Put32(config, 12, 0); /* Flag 0 keeps the default */
    /* The address of a local variable is handed over as the callbacks' context, so this function
       must not return before the handle is uninitialised and freed. */
    PutPointer(config, 72, &delivered);
    /* The function pointer passes through an integer, because standard C defines no conversion
       from a function pointer to an object pointer. */
    PutPointer(config, 76, (const void *)(UINT_PTR)(ResultCallback)OnResult);
    PutPointer(config, 80, (const void *)(UINT_PTR)(QueryCallback)NeverPause);
    PutPointer(config, 84, (const void *)(UINT_PTR)(QueryCallback)NeverStop);
    PutPointer(config, 88, (const void *)(UINT_PTR)(ProgressCallback)OnProgress);
    CHECK(((InitializeFn)Export("Norvex_Initilize"))(handle, config) == 1, "Norvex_Initilize");

    CheckSetters(handle);
    CheckQueue(handle);
    CheckBackgroundScan(handle, config, &delivered);

    /* The handle is closed down before the folder and the lock go, because the callbacks enter
       that lock. */
    CHECK(CALL_HANDLE("Norvex_Uninitialize", handle) == 1, "Norvex_Uninitialize");
    CHECK(CALL_HANDLE("Norvex_FreeHandle", handle) == 1, "Norvex_FreeHandle");
    RemoveDirectoryW(base);
    DeleteCriticalSection(&delivered.lock);
}

/* ---- the debugger's view ---------------------------------------------------- */

#define MAX_STRINGS 256
/* The texts alone take 256 times 300, or 76800 bytes, so CheckDebuggerOutput allocates this on the
   heap, zeroed. */
typedef struct {
    int count;
    char text[MAX_STRINGS][300];
} DebugStrings;

/* The text lies in the other process's memory and is copied while that process is halted at the
   event, so this has to run before ContinueDebugEvent. Strings beyond the first 256 are dropped. */
static void ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO *info, DebugStrings *strings) {
    char *target;
    SIZE_T read = 0;
    if (strings->count >= MAX_STRINGS) return;
    target = strings->text[strings->count++];
    /* The slot is already counted, so a failed read leaves an empty string in its place and the
       order of the others is kept. */
    target[0] = 0;
    if (info->fUnicode) {
        wchar_t wide[300];
        /* At most 299 units are taken, which leaves the 300th for the zero. A length of 500 is cut
           to 299. */
        const SIZE_T units = info->nDebugStringLength < 299 ? info->nDebugStringLength : 299;
        if (ReadProcessMemory(process, info->lpDebugStringData, wide, units * 2, &read)) {
            wide[read / 2] = 0;
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, target, 300, NULL, NULL);
        }
    } else {
        const SIZE_T bytes = info->nDebugStringLength < 299 ? info->nDebugStringLength : 299;
        if (ReadProcessMemory(process, info->lpDebugStringData, target, bytes, &read)) target[read] = 0;
    }
}

/* Runs this program again as "debuggee" and collects its debugger output until it exits. */
static DWORD DebugSecondCopy(DebugStrings *strings) {
    wchar_t self[MAX_PATH], line[MAX_PATH + 16];
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    DEBUG_EVENT event;
    /* Stays at 1 when the wait for an event times out, so a debuggee that hangs counts as failed. */
    DWORD exit_code = 1;
    GetModuleFileNameW(NULL, self, MAX_PATH);
    /* The path is quoted because it may contain blanks. The 16 extra units cover the two quotes,
       the nine characters of the argument and the terminator. */
    swprintf(line, MAX_PATH + 16, L"\"%ls\" debuggee", self);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    /* The command line is a local array because CreateProcessW may write to it. The flag makes
       this thread the debugger, so the event loop has to run on the same thread. */
    if (!CreateProcessW(self, line, NULL, NULL, FALSE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup,
                        &process)) {
        return 1;
    }
    for (;;) {
        DWORD status = DBG_CONTINUE;
        if (!WaitForDebugEvent(&event, 60000)) break;
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
            ReadDebugString(process.hProcess, &event.u.DebugString, strings);
        } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            /* The debugger receives this file handle and has to close it. The same goes for every
               library load below. */
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                   event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            /* Windows raises a breakpoint when a debugged process starts, and that one is
               continued as handled. Other exceptions go back to the debuggee's own handlers, as
               they would without a debugger. */
            status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            exit_code = event.u.ExitProcess.dwExitCode;
            /* The exit event needs its own continue, because the break skips the one at the end of
               the loop and the process cannot finish while the event is pending. */
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exit_code;
}

/* True for "[E] [Norvex.dll] [NorvexDll,<line>] Norvex_FreeHandle : ". */
static int IsFreeHandlePrefix(const char *text) {
    static const char head[] = "[E] [Norvex.dll] [NorvexDll,";
    static const char tail[] = "] Norvex_FreeHandle : ";
    const char *digits = text + sizeof head - 1;
    const char *end = digits;
    if (strncmp(text, head, sizeof head - 1) != 0) return 0;
    while (*end >= '0' && *end <= '9') ++end;
    /* At least one digit and exactly the expected ending are required. "[NorvexDll,57]
       Norvex_FreeHandle : " after the fixed start is accepted, but a missing number or further
       text is not. */
    return end > digits && strcmp(end, tail) == 0;
}

static void CheckDebuggerOutput(void) {
    DebugStrings *strings = (DebugStrings *)calloc(1, sizeof(DebugStrings));
    int i, found = 0;
    if (strings == NULL) return;
    CHECK(DebugSecondCopy(strings) == 0, "the debuggee's own checks");
    /* The prefix and the message must be neighbours in the list, so the loop stops one short of
       the end to keep i + 1 inside it. */
    for (i = 0; i + 1 < strings->count; ++i) {
        if (IsFreeHandlePrefix(strings->text[i]) && strcmp(strings->text[i + 1], "Invalid Parameter!\n") == 0) {
            found = 1;
        }
    }
    CHECK(found, "the rejected handle is logged as two debugger strings");
    if (!found) {
        /* On failure, everything that was captured is printed, to show what the debuggee logged
           instead. */
        for (i = 0; i < strings->count; ++i) printf("  debugger string %d: %s", i, strings->text[i]);
    }
    free(strings);
}

int main(int argc, char **argv) {
    HMODULE library = LoadLibraryAndExports();
    if (library == NULL) {
        printf("FAILED: LoadLibraryW(Norvex.dll), error %lu\n", GetLastError());
        return 1;
    }
    if (argc == 2 && strcmp(argv[1], "debuggee") == 0) {
        /* Runs under the first copy as its debugger. */
        const int result = CALL_HANDLE("Norvex_FreeHandle", NULL);
        FreeLibrary(library);
        /* The rejected NULL handle and a complete set of exports both count toward success. The
           first copy reads this value from the exit event. */
        return result == 0 && g_failures == 0 ? 0 : 1;
    }
    /* A __stdcall function with one four-byte argument would be decorated with a leading
       underscore and "@4", so finding this name would mean that decorated names are exported. */
    CHECK(GetProcAddress(library, "_Norvex_MakeHandle@4") == NULL, "no decorated name is exported");
    RunHostChecks();
    CheckDebuggerOutput();
    FreeLibrary(library);
    /* The first format has no place for the number, and printf ignores surplus arguments, so one
       call serves both outcomes. */
    printf(g_failures == 0 ? "abi host: every check passed\n" : "abi host: %d checks failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
