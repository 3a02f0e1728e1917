/* A child program for the Windows runner and channel tests: exits, crashes, sleeps, raises or reads as its arguments say.
 *
 *   exit CODE                 exit with CODE
 *   av | divzero              write through a null pointer / divide an integer by zero
 *   breakpoint                hit a breakpoint, then exit 0
 *   raise CODE                raise the software exception CODE and leave it unhandled
 *   handled CODE MARKER       raise CODE, take it in a handler of its own, create MARKER, exit 0
 *   sleep MS                  sleep, then exit 0
 *   argv OUT ARG...           write every ARG as UTF-16, each followed by a zero unit, to OUT
 *   detached INFO             write the own process id to INFO, then sleep 10 minutes
 *   spawn INFO PROGRAM        start PROGRAM "detached INFO.child", write the own id to INFO, sleep
 *   reader CHANNEL OUT        join the channel CHANNEL, take one message out of its ring under the
 *                             mutex, write its payload to OUT and signal the event
 *
 * Arguments are read back with CommandLineToArgvW, the standard splitting rule.
 * INFO files appear complete: written aside, then renamed.
 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static DWORD g_handled_code;
static const wchar_t *g_marker;

static int WriteWhole(const wchar_t *path, const void *data, DWORD length) {
    wchar_t aside[MAX_PATH + 8];
    HANDLE file;
    DWORD written = 0;
    swprintf(aside, MAX_PATH + 8, L"%ls.part", path);
    file = CreateFileW(aside, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 3;
    WriteFile(file, data, length, &written, NULL);
    CloseHandle(file);
    return MoveFileExW(aside, path, MOVEFILE_REPLACE_EXISTING) && written == length ? 0 : 3;
}

static int WriteOwnId(const wchar_t *path) {
    char text[16];
    const int length = snprintf(text, sizeof text, "%lu", (unsigned long)GetCurrentProcessId());
    return WriteWhole(path, text, (DWORD)length);
}

static LONG CALLBACK TakeOwnException(EXCEPTION_POINTERS *pointers) {
    if (pointers->ExceptionRecord->ExceptionCode != g_handled_code) return EXCEPTION_CONTINUE_SEARCH;
    WriteWhole(g_marker, "handled", 7);
    return EXCEPTION_CONTINUE_EXECUTION;
}

static int WriteArguments(int argc, wchar_t **argv) {
    size_t total = 0, at = 0;
    wchar_t *record;
    int i, result;
    for (i = 3; i < argc; ++i) total += wcslen(argv[i]) + 1;
    record = (wchar_t *)calloc(total + 1, sizeof(wchar_t));
    if (record == NULL) return 3;
    for (i = 3; i < argc; ++i) {
        const size_t length = wcslen(argv[i]) + 1;
        memcpy(record + at, argv[i], length * sizeof(wchar_t));
        at += length;
    }
    result = WriteWhole(argv[2], record, (DWORD)(total * sizeof(wchar_t)));
    free(record);
    return result;
}

static int Spawn(const wchar_t *info, const wchar_t *program) {
    wchar_t line[3 * MAX_PATH];
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    swprintf(line, 3 * MAX_PATH, L"\"%ls\" detached \"%ls.child\"", program, info);
    if (!CreateProcessW(program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 3;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (WriteOwnId(info) != 0) return 3;
    Sleep(600000);
    return 0;
}

/* The ring layout of the channel: read offset, write offset, capacity, used, then the data area. */
static void RingRead(const BYTE *view, DWORD *read_offset, BYTE *target, DWORD count) {
    const DWORD capacity = ((const DWORD *)view)[2];
    DWORD i;
    for (i = 0; i < count; ++i) {
        target[i] = view[16 + *read_offset];
        *read_offset = (*read_offset + 1) % capacity;
    }
}

static int ReadOneMessage(const wchar_t *channel, const wchar_t *out) {
    wchar_t name[256];
    HANDLE mutex, event, mapping;
    BYTE *view, *payload;
    DWORD header[2], read_offset;
    int result = 4;
    swprintf(name, 256, L"Global\\MUTEX_%ls", channel);
    mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
    swprintf(name, 256, L"Global\\EVENT_%ls", channel);
    event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
    swprintf(name, 256, L"Global\\FILEMAP_%ls", channel);
    mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mutex == NULL || event == NULL || mapping == NULL) return 3;  /* nothing to join */
    view = (BYTE *)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view != NULL && WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0) {
        DWORD *fields = (DWORD *)view;
        read_offset = fields[0];
        if (fields[3] >= sizeof header) {
            RingRead(view, &read_offset, (BYTE *)header, sizeof header);
            payload = (BYTE *)malloc(header[1] + 1);
            if (payload != NULL && fields[3] >= sizeof header + header[1]) {
                RingRead(view, &read_offset, payload, header[1]);
                fields[0] = read_offset;
                fields[3] -= (DWORD)sizeof header + header[1];
                result = WriteWhole(out, payload, header[1]);
            }
            free(payload);
        }
        ReleaseMutex(mutex);
    }
    if (view != NULL) UnmapViewOfFile(view);
    if (result == 0) SetEvent(event);
    CloseHandle(mapping);
    CloseHandle(event);
    CloseHandle(mutex);
    return result;
}

int main(void) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const wchar_t *mode;
    if (argv == NULL || argc < 2) return 2;
    mode = argv[1];
    if (wcscmp(mode, L"exit") == 0 && argc == 3) return _wtoi(argv[2]);
    if (wcscmp(mode, L"av") == 0) {
        *(volatile int *)NULL = 1;
        return 2;
    }
    if (wcscmp(mode, L"divzero") == 0) {
        volatile int dividend = 1, zero = 0;
        volatile int quotient = dividend / zero;
        return quotient;
    }
    if (wcscmp(mode, L"breakpoint") == 0) {
        DebugBreak();
        return 0;
    }
    if (wcscmp(mode, L"raise") == 0 && argc == 3) {
        RaiseException((DWORD)wcstoul(argv[2], NULL, 16), 0, 0, NULL);
        return 2;
    }
    if (wcscmp(mode, L"handled") == 0 && argc == 4) {
        g_handled_code = (DWORD)wcstoul(argv[2], NULL, 16);
        g_marker = argv[3];
        AddVectoredExceptionHandler(1, TakeOwnException);
        RaiseException(g_handled_code, 0, 0, NULL);
        return 0;
    }
    if (wcscmp(mode, L"sleep") == 0 && argc == 3) {
        Sleep((DWORD)_wtoi(argv[2]));
        return 0;
    }
    if (wcscmp(mode, L"argv") == 0 && argc >= 3) return WriteArguments(argc, argv);
    if (wcscmp(mode, L"detached") == 0 && argc == 3) {
        if (WriteOwnId(argv[2]) != 0) return 3;
        Sleep(600000);
        return 0;
    }
    if (wcscmp(mode, L"spawn") == 0 && argc == 4) return Spawn(argv[2], argv[3]);
    if (wcscmp(mode, L"reader") == 0 && argc == 4) return ReadOneMessage(argv[2], argv[3]);
    return 2;
}
