/* The smallest host of an installed libnorvex: scans one file for 机密 (or an ASCII keyword) and says whether it was found. */
#include <stdio.h>
#include <string.h>

#include <norvex/norvex.h>

/* A NORVEX_CHAR string literal. */
#if defined(_WIN32)
#  define NX_TEXT(s) L##s
#else
#  define NX_TEXT(s) u##s
#endif

static int NORVEX_CALL on_result(void *context, int kind, const unsigned char *data,
                                 unsigned int length) {
    (void)kind;
    (void)data;
    if (length > 0) ++*(int *)context;
    return 1;
}

/* ASCII text as UTF-16; 0 when the text holds anything else or does not fit. */
static int ascii_to_utf16(const char *text, NORVEX_CHAR *out, size_t room) {
    size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if ((unsigned char)text[i] >= 0x80 || i + 1 >= room) return 0;
        out[i] = (NORVEX_CHAR)text[i];
    }
    out[i] = 0;
    return 1;
}

int main(int argc, char **argv) {
    NORVEX_CHAR base[4096], path[4096], keyword[256];
    if ((argc != 3 && argc != 4) || !ascii_to_utf16(argv[1], base, 4096) || !ascii_to_utf16(argv[2], path, 4096) ||
        (argc == 4 && !ascii_to_utf16(argv[3], keyword, 256))) {
        fprintf(stderr, "usage: %s BASE-FOLDER FILE [KEYWORD] (ASCII)\n", argv[0]);
        return 2;
    }
    int records = 0;
    ScanConfig config;
    memset(&config, 0, sizeof config);
    config.m_cbSize = sizeof(ScanConfig);
    config.m_pszBaseFolder = base;
    config.m_pszTempName = NX_TEXT("InstallHost");
    config.m_pContext = &records;
    config.m_pfnResult = on_result;

    NORVEX_HANDLE handle;
    if (!Norvex_MakeHandle(&handle)) return 2;
    if (!Norvex_Initilize(handle, &config)) {
        Norvex_FreeHandle(handle);
        return 2;
    }
    Norvex_SetKeyword(handle, argc == 4 ? keyword : NX_TEXT("机密"));
    Norvex_ParseFile(handle, path, path, 0);
    Norvex_Uninitialize(handle);
    Norvex_FreeHandle(handle);
    printf("records: %d\n", records);
    return records == 1 ? 0 : 1;
}
