/* A stand-in Office automation server for the Wine tests: answers the dispatch ids the parsers call and records every call.
 *
 * Registered with "/RegServer" under "Word.Application", "Excel.Application" and
 * "Powerpoint.Application"; COM starts it with "-Embedding". Each process serves one
 * application object and then withdraws its class objects, so that every start of a
 * server gets a process of its own (a hung one never serves the next test).
 *
 * automation_server.cfg beside the program says where the call log goes and which
 * version PowerPoint reports:  log=<path>  powerpoint_version=<text>
 * The source file's name chooses how Open behaves: "locked" raises the wrong-password
 * error ("密码不正确"), "silent" raises an error without text, "nodoc" returns no
 * document, "hang" never answers; any other file opens, and SaveAs writes its bytes
 * into the output (Excel: into the sheet page of the "<output stem>.files" folder).
 */
#define COBJMACROS
#include <windows.h>
#include <string.h>
#include <ole2.h>
#include <stdio.h>
#include <wchar.h>

/* These values index each per-application table below, the registration cookies and the names in
   ObjectInvoke. A new application needs an entry in all of them, in the same order, before
   APP_COUNT. */
enum App { WORD_APP, EXCEL_APP, POWERPOINT_APP, APP_COUNT };
/* Indexes kKinds in ObjectInvoke, so the order must match there. */
enum Kind { APPLICATION, COLLECTION, DOCUMENT };

static const wchar_t* const kProgIds[APP_COUNT] = {L"Word.Application", L"Excel.Application",
                                                   L"Powerpoint.Application"};
/* Register writes these ids to the registry and main registers its class objects under the same
   ones. If the two differed, COM would start the program and wait for a class that it does not
   offer. */
static const CLSID kClassIds[APP_COUNT] = {
    {0x4e6f7276, 0x0001, 0x4000, {0x80, 0x00, 0x6e, 0x6f, 0x72, 0x76, 0x65, 0x78}},
    {0x4e6f7276, 0x0002, 0x4000, {0x80, 0x00, 0x6e, 0x6f, 0x72, 0x76, 0x65, 0x78}},
    {0x4e6f7276, 0x0003, 0x4000, {0x80, 0x00, 0x6e, 0x6f, 0x72, 0x76, 0x65, 0x78}},
};
/* Dispatch ids of the collection's Open, the document's SaveAs and Close, and the
 * application's Version, collection and Quit. */
static const DISPID kOpen[APP_COUNT] = {0x13, 0x783, 0x7D5};
static const DISPID kSaveAs[APP_COUNT] = {0x178, 0x785, 0x7F4};
/* Word's Close and its Quit share the id 0x451, so an id has a meaning only together with the kind
   of object it is called on. */
static const DISPID kClose[APP_COUNT] = {0x451, 0x115, 0x7F7};
static const DISPID kVersion[APP_COUNT] = {0x18, 0x188, 0x7DE};
static const DISPID kCollection[APP_COUNT] = {0x6, 0x23C, 0x7D1};
static const DISPID kQuit[APP_COUNT] = {0x451, 0x12E, 0x7E5};

/* Stays empty when the configuration names no log, and then nothing is logged. */
static wchar_t g_log[MAX_PATH];
static wchar_t g_powerpoint_version[64] = L"16.0";
/* Cookies from CoRegisterClassObject; zero means not registered or already withdrawn, which keeps
   a cookie from being revoked twice. */
static DWORD g_registrations[APP_COUNT];
/* Live objects of all three kinds. When the count falls back to zero, ObjectRelease ends the
   message loop and with it the process. */
static LONG g_objects;
static BOOL g_served;   /* an application object was made */
static DWORD g_main_thread;

/* ---- the call log ---------------------------------------------------------- */

static void AppendUtf8(char* line, size_t size, const wchar_t* text) {
    size_t used = strlen(line);
    if (used + 1 >= size) return;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, line + used, (int)(size - used), NULL, NULL);
    /* A conversion that runs out of room may leave no terminator, so the last byte is set to zero
       in any case. */
    line[size - 1] = 0;
}

/* The servers of several threads append to the same log at once: each line is written whole,
 * by one writer at a time (the file is opened without write sharing, and a writer that finds it
 * open waits its turn), at the end of the file. */
static void WriteLogLine(const char* line) {
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD written;
    char whole[2048];
    size_t length = strlen(line);
    int attempt;
    if (g_log[0] == 0) return;
    if (length > sizeof whole - 2) length = sizeof whole - 2;
    memcpy(whole, line, length);
    whole[length++] = '\n';
    for (attempt = 0; attempt < 5000; ++attempt) {
        file = CreateFileW(g_log, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE) return;
    SetFilePointer(file, 0, NULL, FILE_END);
    WriteFile(file, whole, (DWORD)length, &written, NULL);
    CloseHandle(file);
}

/* One argument as the log shows it: "&" for a reference, then the type and value. */
static void DescribeArgument(char* line, size_t size, const VARIANT* argument) {
    char part[64];
    const VARIANT* value = argument;
    const char* reference = "";
    /* Only a reference to a VARIANT is looked through. Other by-reference types reach the default
       case below and show their raw type number. */
    if (argument->vt == (VT_BYREF | VT_VARIANT)) {
        reference = "&";
        value = argument->pvarVal;
    }
    switch (value->vt) {
        case VT_I2: snprintf(part, sizeof part, " %sI2:%d", reference, value->iVal); break;
        case VT_I4: snprintf(part, sizeof part, " %sI4:%ld", reference, (long)value->lVal); break;
        case VT_BOOL: snprintf(part, sizeof part, " %sBOOL:%d", reference, value->boolVal ? 1 : 0); break;
        case VT_ERROR:
            /* By COM convention, an optional argument that was left out arrives as VT_ERROR with
               this code. */
            if (value->scode == DISP_E_PARAMNOTFOUND) {
                snprintf(part, sizeof part, " %sOMITTED", reference);
            } else {
                snprintf(part, sizeof part, " %sERROR:%08lX", reference, (unsigned long)value->scode);
            }
            break;
        case VT_BSTR:
            snprintf(part, sizeof part, " %sBSTR:", reference);
            /* Text can be longer than `part`, so only the label goes through it and the string is
               appended to the line directly. The count given to strncat leaves out the terminator,
               hence the minus one. */
            strncat(line, part, size - strlen(line) - 1);
            AppendUtf8(line, size, value->bstrVal != NULL ? value->bstrVal : L"");
            return;
        default: snprintf(part, sizeof part, " %sVT:%d", reference, value->vt); break;
    }
    strncat(line, part, size - strlen(line) - 1);
}

/* Takes an index in the caller's order, while DISPPARAMS stores arguments last to first: with
   three arguments, index 0 reads rgvarg[2]. Returns NULL past the end and looks through a
   reference to a VARIANT. */
static const VARIANT* Argument(const DISPPARAMS* parameters, UINT index) {
    const VARIANT* value;
    if (index >= parameters->cArgs) return NULL;
    value = &parameters->rgvarg[parameters->cArgs - 1 - index];
    return value->vt == (VT_BYREF | VT_VARIANT) ? value->pvarVal : value;
}

/* A missing argument, one of another type and a null string all give "", so callers need no null
   check. */
static const wchar_t* TextArgument(const DISPPARAMS* parameters, UINT index) {
    const VARIANT* value = Argument(parameters, index);
    return value != NULL && value->vt == VT_BSTR && value->bstrVal != NULL ? value->bstrVal : L"";
}

/* ---- the objects ------------------------------------------------------------- */

typedef struct Object {
    /* Must stay the first member: the methods receive an IDispatch pointer and cast it straight
       back to Object. */
    IDispatch dispatch;
    LONG references;
    enum App app;
    enum Kind kind;
    wchar_t source[MAX_PATH];   /* a document's file */
} Object;

/* Declared ahead of its contents because NewObject needs its address before the methods are
   defined. */
static const IDispatchVtbl kObjectVtbl;

/* The new object carries one reference, which belongs to the caller. Zeroed memory also keeps
   `source` terminated, since OpenDocument copies at most MAX_PATH - 1 characters into it. */
static Object* NewObject(enum App app, enum Kind kind) {
    Object* object = (Object*)calloc(1, sizeof(Object));
    if (object == NULL) return NULL;
    object->dispatch.lpVtbl = (IDispatchVtbl*)&kObjectVtbl;
    object->references = 1;
    object->app = app;
    object->kind = kind;
    InterlockedIncrement(&g_objects);
    return object;
}

static HRESULT STDMETHODCALLTYPE ObjectQueryInterface(IDispatch* self, REFIID iid, void** out) {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch)) {
        *out = self;
        IDispatch_AddRef(self);
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE ObjectAddRef(IDispatch* self) { return InterlockedIncrement(&((Object*)self)->references); }

/* The last release frees the object, so the count is returned from a local copy. If no other
   object is left either, WM_QUIT goes to the main thread, whose loop then ends. */
static ULONG STDMETHODCALLTYPE ObjectRelease(IDispatch* self) {
    LONG left = InterlockedDecrement(&((Object*)self)->references);
    if (left == 0) {
        free(self);
        if (InterlockedDecrement(&g_objects) == 0) PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
    }
    return (ULONG)left;
}

static HRESULT STDMETHODCALLTYPE ObjectTypeInfoCount(IDispatch* self, UINT* count) {
    (void)self;
    *count = 0;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ObjectTypeInfo(IDispatch* self, UINT index, LCID locale, ITypeInfo** info) {
    (void)self, (void)index, (void)locale;
    *info = NULL;
    return E_NOTIMPL;
}

/* No name is ever resolved and no type information is offered, so only callers that use fixed
   dispatch ids get anywhere. */
static HRESULT STDMETHODCALLTYPE ObjectIdsOfNames(IDispatch* self, REFIID iid, LPOLESTR* names, UINT count,
                                                  LCID locale, DISPID* ids) {
    (void)self, (void)iid, (void)names, (void)count, (void)locale, (void)ids;
    return DISP_E_UNKNOWNNAME;
}

/* DISP_E_EXCEPTION tells the caller to look in EXCEPINFO, whose strings the caller then frees.
   Clearing the structure first also clears its deferred fill-in callback, which a caller might
   otherwise try to run. */
static HRESULT Raise(EXCEPINFO* exception, const wchar_t* text) {
    if (exception != NULL) {
        memset(exception, 0, sizeof *exception);
        exception->wCode = 1001;
        exception->bstrSource = SysAllocString(L"automation_server");
        exception->bstrDescription = SysAllocString(text);
    }
    return DISP_E_EXCEPTION;
}

/* Writes head, the source's bytes and tail to a fresh file. A source that cannot be opened is
   skipped, and SaveDocument uses this by passing "" for files made of head and tail alone. FALSE
   means that the output could not be created. */
static BOOL WriteBytes(const wchar_t* path, const char* head, const wchar_t* source, const char* tail) {
    HANDLE in, out;
    char buffer[4096];
    DWORD got = 0, written;
    out = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (out == INVALID_HANDLE_VALUE) return FALSE;
    WriteFile(out, head, (DWORD)strlen(head), &written, NULL);
    in = CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (in != INVALID_HANDLE_VALUE) {
        while (ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0) WriteFile(out, buffer, got, &written, NULL);
        CloseHandle(in);
    }
    WriteFile(out, tail, (DWORD)strlen(tail), &written, NULL);
    CloseHandle(out);
    return TRUE;
}

/* SaveAs: the document's bytes into the output; Excel puts them into its sheet page, and
 * an HTML save of Word or Excel leaves a supporting folder "<output stem>.files". */
static HRESULT SaveDocument(const Object* document, const wchar_t* output, EXCEPINFO* exception) {
    wchar_t folder[MAX_PATH], sheet[MAX_PATH];
    const wchar_t* dot = wcsrchr(output, L'.');
    /* The stem is all that comes before the last dot: C:\out\a.htm gives the folder
       C:\out\a.files. */
    size_t stem = dot != NULL ? (size_t)(dot - output) : wcslen(output);
    /* The 32 spare characters cover ".files" (6), the longest file name with its backslash (13)
       and the terminator. */
    if (stem + 32 >= MAX_PATH) return Raise(exception, L"path too long");
    wcsncpy(folder, output, stem);
    /* wcsncpy copies exactly `stem` characters and adds no terminator, which wcscat needs. */
    folder[stem] = 0;
    wcscat(folder, L".files");
    if (document->app == WORD_APP) {
        swprintf(sheet, MAX_PATH, L"%ls\\filelist.xml", folder);
        /* The result is not checked because the folder may already exist; a real failure shows
           when the file inside it cannot be created. */
        CreateDirectoryW(folder, NULL);
        if (!WriteBytes(sheet, "<xml>", L"", "</xml>")) {
            return Raise(exception, L"cannot write the supporting files");
        }
    }
    /* Excel's output holds only an empty frameset, and the source's bytes are in sheet001.htm, so
       a reader must go to the folder to find the text. Word carries on to the common write below. */
    if (document->app == EXCEL_APP) {
        CreateDirectoryW(folder, NULL);
        swprintf(sheet, MAX_PATH, L"%ls\\sheet001.htm", folder);
        if (!WriteBytes(sheet, "<html><body>", document->source, "</body></html>") ||
            !WriteBytes(output, "<html><frameset>", L"", "</frameset></html>")) {
            return Raise(exception, L"cannot write the workbook");
        }
        return S_OK;
    }
    return WriteBytes(output, "<html><body>", document->source, "</body></html>") ? S_OK
                                                                                   : Raise(exception, L"cannot write");
}

/* Takes over the caller's reference: it passes to the result, or is released when no result is
   wanted. A NULL object stands for a failed allocation, so a NewObject call can be passed in
   directly. */
static HRESULT ReturnObject(VARIANT* result, Object* object) {
    if (object == NULL) return E_OUTOFMEMORY;
    if (result == NULL) {
        IDispatch_Release(&object->dispatch);
        return S_OK;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = &object->dispatch;
    return S_OK;
}

static HRESULT OpenDocument(Object* collection, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception) {
    const wchar_t* source = TextArgument(parameters, 0);
    const wchar_t* name = wcsrchr(source, L'\\');
    Object* document;
    /* Only the part after the last backslash is searched, so a folder called "hang" changes
       nothing. The match is case-sensitive and may fall anywhere in the name, as in "hang1.doc". */
    name = name != NULL ? name + 1 : source;
    if (wcsstr(name, L"hang") != NULL) {
        char line[32];
        /* The process id is logged first, since this thread does nothing more afterwards. The
           sleep blocks the only apartment thread, so other calls to this process go unanswered
           too. */
        snprintf(line, sizeof line, "HANG %lu", (unsigned long)GetCurrentProcessId());
        WriteLogLine(line);
        for (;;) Sleep(INFINITE);
    }
    if (wcsstr(name, L"locked") != NULL) return Raise(exception, L"密码不正确。");
    if (wcsstr(name, L"silent") != NULL) return Raise(exception, L"");
    /* Success with an empty result: ObjectInvoke has already set it to VT_EMPTY. */
    if (wcsstr(name, L"nodoc") != NULL) return S_OK;
    document = NewObject(collection->app, DOCUMENT);
    if (document == NULL) return E_OUTOFMEMORY;
    wcsncpy(document->source, source, MAX_PATH - 1);
    return ReturnObject(result, document);
}

static HRESULT STDMETHODCALLTYPE ObjectInvoke(IDispatch* self, DISPID id, REFIID iid, LCID locale, WORD flags,
                                              DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                              UINT* bad_argument) {
    static const char* const kKinds[] = {"Application", "Collection", "Document"};
    static const char* const kApps[] = {"Word", "Excel", "PowerPoint"};
    Object* object = (Object*)self;
    char line[2048];
    UINT i;
    (void)iid, (void)locale, (void)bad_argument;
    /* A line starts like "Word.Collection CALL 0x13". Flags can be combined, so PUT is tested
       first and then CALL; a call marked as both method and property get is logged as CALL. */
    snprintf(line, sizeof line, "%s.%s %s 0x%lX", kApps[object->app], kKinds[object->kind],
             (flags & DISPATCH_PROPERTYPUT) ? "PUT" : (flags & DISPATCH_METHOD) ? "CALL" : "GET", (unsigned long)id);
    /* Walks the reversed array backwards so that the log shows arguments in the caller's order. */
    for (i = 0; i < parameters->cArgs; ++i) DescribeArgument(line, sizeof line, &parameters->rgvarg[parameters->cArgs - 1 - i]);
    /* Logged before the call is carried out, so calls that hang, fail or use an unknown id are
       recorded as well. */
    WriteLogLine(line);
    /* Branches that return S_OK without a value depend on this to hand back VT_EMPTY instead of
       whatever the variant held. */
    if (result != NULL) VariantInit(result);

    switch (object->kind) {
        case APPLICATION:
            /* Any property put on the application succeeds and has no effect beyond its log line. */
            if (flags & DISPATCH_PROPERTYPUT) return S_OK;
            if (id == kVersion[object->app]) {
                result->vt = VT_BSTR;
                result->bstrVal = SysAllocString(object->app == POWERPOINT_APP ? g_powerpoint_version : L"16.0");
                return S_OK;
            }
            if (id == kCollection[object->app]) return ReturnObject(result, NewObject(object->app, COLLECTION));
            /* Quit ends nothing by itself; the process goes on until the client has released its
               last object. */
            if (id == kQuit[object->app]) return S_OK;
            break;
        case COLLECTION:
            if (id == kOpen[object->app]) return OpenDocument(object, parameters, result, exception);
            break;
        case DOCUMENT:
            if (id == kSaveAs[object->app]) return SaveDocument(object, TextArgument(parameters, 0), exception);
            if (id == kClose[object->app]) return S_OK;
            break;
    }
    return DISP_E_MEMBERNOTFOUND;
}

/* The order is fixed by the IDispatch interface: the three IUnknown methods, then type info count,
   type info, ids of names and Invoke. */
static const IDispatchVtbl kObjectVtbl = {ObjectQueryInterface, ObjectAddRef, ObjectRelease, ObjectTypeInfoCount,
                                          ObjectTypeInfo, ObjectIdsOfNames, ObjectInvoke};

/* ---- the class objects ------------------------------------------------------- */

typedef struct Factory {
    /* First member for the same reason as in Object: FactoryCreate casts the interface pointer
       back to Factory. */
    IClassFactory factory;
    enum App app;
} Factory;

static HRESULT STDMETHODCALLTYPE FactoryQueryInterface(IClassFactory* self, REFIID iid, void** out) {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IClassFactory)) {
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}

/* The factories are static in main and last as long as the process, so the counts are constants
   and FactoryQueryInterface adds no reference. */
static ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory* self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory* self) { (void)self; return 1; }

static HRESULT STDMETHODCALLTYPE FactoryCreate(IClassFactory* self, IUnknown* outer, REFIID iid, void** out) {
    Factory* factory = (Factory*)self;
    Object* application;
    HRESULT status;
    int app;
    *out = NULL;
    if (outer != NULL) return CLASS_E_NOAGGREGATION;
    /* One application per process: later starts get a process of their own. */
    for (app = 0; app < APP_COUNT; ++app) {
        /* All three classes are withdrawn, not just the one asked for, so a later request for any
           of them makes COM start a new process. */
        if (g_registrations[app] != 0) CoRevokeClassObject(g_registrations[app]);
        g_registrations[app] = 0;
    }
    g_served = TRUE;
    application = NewObject(factory->app, APPLICATION);
    if (application == NULL) return E_OUTOFMEMORY;
    /* The query adds the client's reference and the release drops the creator's, leaving one. If
       the interface is not supported, the release destroys the object, and the process ends with
       it. */
    status = IDispatch_QueryInterface(&application->dispatch, iid, out);
    IDispatch_Release(&application->dispatch);
    return status;
}

/* Locks are accepted but not counted; the process lifetime depends on the live objects and the
   idle timer. */
static HRESULT STDMETHODCALLTYPE FactoryLock(IClassFactory* self, BOOL lock) { (void)self, (void)lock; return S_OK; }

static const IClassFactoryVtbl kFactoryVtbl = {FactoryQueryInterface, FactoryAddRef, FactoryRelease, FactoryCreate,
                                               FactoryLock};

/* ---- configuration, registration, main ----------------------------------------- */

static void ReadConfiguration(void) {
    wchar_t path[MAX_PATH];
    wchar_t* slash;
    FILE* file;
    char line[1024];
    GetModuleFileNameW(NULL, path, MAX_PATH);
    slash = wcsrchr(path, L'\\');
    if (slash == NULL) return;
    /* Looked up beside the program, not in the current folder, which COM chooses when it starts
       the server. Without the file the defaults stay: no log and version 16.0. */
    wcscpy(slash + 1, L"automation_server.cfg");
    file = _wfopen(path, L"rb");
    if (file == NULL) return;
    while (fgets(line, sizeof line, file) != NULL) {
        /* The file is opened in binary mode, so a Windows line end arrives as two characters and
           both are cut. */
        line[strcspn(line, "\r\n")] = 0;
        if (strncmp(line, "log=", 4) == 0) MultiByteToWideChar(CP_UTF8, 0, line + 4, -1, g_log, MAX_PATH);
        if (strncmp(line, "powerpoint_version=", 19) == 0) {
            MultiByteToWideChar(CP_UTF8, 0, line + 19, -1, g_powerpoint_version, 64);
        }
    }
    fclose(file);
}

/* Creates the key with any missing parents, or opens an existing one and overwrites the value. A
   NULL name sets the key's default value. */
static BOOL SetValue(const wchar_t* key, const wchar_t* name, const wchar_t* value) {
    HKEY handle;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, NULL, 0, KEY_WRITE, NULL, &handle, NULL);
    if (status != ERROR_SUCCESS) return FALSE;
    /* The size is in bytes and includes the terminator: "ab" takes (2 + 1) * 2 = 6. */
    status = RegSetValueExW(handle, name, 0, REG_SZ, (const BYTE*)value, (DWORD)((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

/* Builds the chain COM follows: program id to class id, class id to this program's path, and class
   id back to program id. The result is the exit code; the first failure stops with 1 and leaves
   the earlier entries in place. */
static int Register(void) {
    wchar_t program[MAX_PATH], clsid[64], key[128];
    int app;
    GetModuleFileNameW(NULL, program, MAX_PATH);
    for (app = 0; app < APP_COUNT; ++app) {
        StringFromGUID2(&kClassIds[app], clsid, 64);
        swprintf(key, 128, L"%ls\\CLSID", kProgIds[app]);
        if (!SetValue(key, NULL, clsid)) return 1;
        swprintf(key, 128, L"CLSID\\%ls\\LocalServer32", clsid);
        if (!SetValue(key, NULL, program)) return 1;
        swprintf(key, 128, L"CLSID\\%ls\\ProgID", clsid);
        if (!SetValue(key, NULL, kProgIds[app])) return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    static Factory factories[APP_COUNT];
    MSG message;
    int app;
    /* Any other argument, "-Embedding" included, goes on to serving. */
    if (argc > 1 && _stricmp(argv[1], "/RegServer") == 0) return Register();
    ReadConfiguration();
    g_main_thread = GetCurrentThreadId();
    PeekMessageW(&message, NULL, 0, 0, PM_NOREMOVE);   /* the thread's queue, for WM_QUIT */
    /* In a single-threaded apartment, calls from clients arrive through the message loop below and
       run on this thread, so the class objects answer only while it is pumping messages. */
    if (FAILED(CoInitializeEx(NULL, COINIT_APARTMENTTHREADED))) return 1;
    for (app = 0; app < APP_COUNT; ++app) {
        factories[app].factory.lpVtbl = (IClassFactoryVtbl*)&kFactoryVtbl;
        factories[app].app = (enum App)app;
        /* This mode would let one registration serve many requests; it is FactoryCreate, by
           revoking the cookies, that limits the process to one application. */
        CoRegisterClassObject(&kClassIds[app], (IUnknown*)&factories[app].factory, CLSCTX_LOCAL_SERVER,
                              REGCLS_MULTIPLEUSE, &g_registrations[app]);
    }
    /* A start that nobody comes to use ends after a minute. */
    SetTimer(NULL, 0, 60000, NULL);
    /* GetMessageW returns 0 for the WM_QUIT that ObjectRelease posts and -1 on an error; both end
       the loop. */
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        /* The timer repeats every minute, but once an application has been requested its messages
           no longer end the process. */
        if (message.message == WM_TIMER && !g_served) break;
        DispatchMessageW(&message);
    }
    /* After a served start the cookies are already zero, so this withdraws the classes only when
       nobody came. */
    for (app = 0; app < APP_COUNT; ++app) {
        if (g_registrations[app] != 0) CoRevokeClassObject(g_registrations[app]);
    }
    CoUninitialize();
    return 0;
}
