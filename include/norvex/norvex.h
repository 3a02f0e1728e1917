/*
 * norvex.h - the host interface of the Norvex file-content inspection library.
 *
 * A host creates a scanner handle, initialises it with a ScanConfig record,
 * hands it keywords, folders and type lists, and then either starts a
 * background scan or hands over single files. Every file whose text holds a
 * keyword is reported through the result callback as one serialized result
 * record (a flat tag-length-value sequence; see "Result records" below).
 *
 * Typical order of calls:
 *   Norvex_MakeHandle -> Norvex_Initilize -> Norvex_Set... ->
 *   Norvex_StartScan ... Norvex_IsScaning ... Norvex_StopScan
 *   (or Norvex_PushFile / Norvex_ParseFile / Norvex_ScanPath) ->
 *   Norvex_Uninitialize -> Norvex_FreeHandle
 *
 * Strings are NUL-terminated UTF-16 (NORVEX_CHAR), except the two date texts
 * of Norvex_SetDateTime, which are ANSI ("YYYY-MM-DD" style, see below).
 * List arguments hold several items separated by any of '|', ',' and ';';
 * empty items are dropped, the others are kept exactly as written. Setting a
 * list adds to it; pass NULL first to replace a list.
 *
 * Every function returns 1 for done/found and 0 for rejected/failed/not found,
 * unless its comment says otherwise. The setters have no lock: change them
 * only while no scan and no single-file call runs.
 */
#ifndef NORVEX_NORVEX_H
#define NORVEX_NORVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  define NORVEX_CALL __stdcall
typedef wchar_t NORVEX_CHAR;
#else
#  define NORVEX_CALL
#  if defined(__cplusplus)
typedef char16_t NORVEX_CHAR;
#  else
#    include <uchar.h>
typedef char16_t NORVEX_CHAR;
#  endif
#endif

#if defined(NORVEX_BUILDING_LIBRARY)
#  if defined(_WIN32)
#    define NORVEX_API
#  else
#    define NORVEX_API __attribute__((visibility("default")))
#  endif
#else
#  define NORVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Flag word bits (ScanConfig.Flag) --------------------------------- */
#define NORVEX_FLAG_MARK_ONLY          0x00000040u /* keyword hits count only with a classification mark */
#define NORVEX_FLAG_CONTENT_SCAN       0x00000080u /* read file contents by extension route */
#define NORVEX_FLAG_FILE_NAME_MATCH    0x00000100u /* also match the file's own name */
#define NORVEX_FLAG_SCAN_PICTURES      0x00000200u /* scan picture outputs of converted documents */
#define NORVEX_FLAG_DATE_WINDOW        0x00000400u /* last-write time must lie in the date window */
#define NORVEX_FLAG_OCR_FLIPPED        0x00000800u /* image recognition also tries the flipped image */
#define NORVEX_FLAG_OCR_TURNED         0x00001000u /* ... and the two turned images (m_nTurnAngle 0) */
#define NORVEX_FLAG_ALL_FILE_TYPES     0x00002000u /* built-in type lists; other files scanned raw */
#define NORVEX_FLAG_BUILTIN_DOC_TYPES  0x00004000u /* built-in 27 document extensions */
#define NORVEX_FLAG_BUILTIN_IMG_TYPES  0x00008000u /* built-in 11 image extensions */
#define NORVEX_FLAG_BUILTIN_ZIP_TYPES  0x00010000u /* built-in 42 archive extensions */
#define NORVEX_FLAG_FIRST_HIT          0x00020000u /* first recorded hit finishes the file */
#define NORVEX_FLAG_OCR_THRESHOLD      0x00040000u /* image recognition also tries the threshold image */
#define NORVEX_FLAG_QUEUE_MODE         0x00080000u /* the walk queues files for the parse threads */
#define NORVEX_FLAG_DELIVER_PICTURES   0x00100000u /* deliver images / picture-scanned files without hits */
#define NORVEX_FLAG_ARCHIVE_HOST_IMAGES 0x00200000u /* archive member filter adds the host's image types */
#define NORVEX_FLAG_MAIL_IMAGES        0x00400000u /* scan images that come out of mail */
/* Bits for interactive hosts; all off by default, so a host that does not ask sees no change. */
/* Report what could not be read: a folder that cannot be opened or listed, a file that cannot be
 * opened, is delivered as a record of its own: "Result" 0, "Flag" NORVEX_RESULT_UNREADABLE,
 * "FilePath", and "Unreadable" (NORVEX_ITEM_WIDE) holding the system's reason
 * ("Permission denied"). The scan goes on with the rest; such records do not count against
 * m_nMaxRecords. */
#define NORVEX_FLAG_REPORT_UNREADABLE  0x00800000u
/* No pacing: the walker does not wait before and after its walk, and neither the walk nor the
 * raw reader pauses per folder entry or per block. For a person waiting at a prompt; a background
 * service keeps the pacing that spares the machine. */
#define NORVEX_FLAG_NO_PACING          0x01000000u
/* Norvex_ParseFile reads a file that no route knows by its extension (or that has none) as raw
 * text, as it reads files of other types under NORVEX_FLAG_ALL_FILE_TYPES: a file the host
 * names is always read, whatever its type. */
#define NORVEX_FLAG_PARSE_ANY_TYPE     0x02000000u
/* Norvex_SetKeyword and Norvex_SetExcludeKeyword split their list only at '|' and line breaks
 * (CR, LF), so that keywords may hold ',' and ';'. Set it in Norvex_Initilize, before the
 * keywords. */
#define NORVEX_FLAG_BAR_KEYWORD_LISTS  0x04000000u
#define NORVEX_FLAG_DEFAULT            0x0003C380u /* the value after construction */

/* Kind argument of the result callback: always a result record. */
#define NORVEX_RESULT_RECORD 2

/* ---- Callbacks ---------------------------------------------------------- */
/* One serialized result record; valid only during the call (copy it). */
typedef int (NORVEX_CALL *NorvexResultCallback)(void *context, int kind,
                                               const unsigned char *data,
                                               unsigned int length);
/* Progress: path being visited (or the final summary text), percent, scale 100. */
typedef int (NORVEX_CALL *NorvexProgressCallback)(void *context,
                                                 const NORVEX_CHAR *path,
                                                 int percent, int scale);
/* Non-zero while the host wants the scan paused. */
typedef int (NORVEX_CALL *NorvexPauseCallback)(void *context);
/* Non-zero when the host wants the scan stopped. */
typedef int (NORVEX_CALL *NorvexStopCallback)(void *context);

/* ---- Configuration record ------------------------------------------------
 * Natural alignment: 96 bytes on 32-bit builds, 136 bytes on LP64 builds.
 * m_cbSize must be sizeof(ScanConfig). The record and its strings are copied
 * during Norvex_Initilize and not referenced afterwards. */
typedef struct ScanConfig {
    uint32_t m_cbSize;                /* sizeof(ScanConfig) */
    const NORVEX_CHAR *m_pszBaseFolder; /* working folder; NULL/empty = default */
    const NORVEX_CHAR *m_pszTempName; /* appended to "~NX" for the temporary root; required, may be empty */
    uint32_t Flag;                    /* NORVEX_FLAG_* bits; 0 keeps the current value */
    uint8_t m_reserved1[16];
    int64_t m_nMaxFileSize;           /* logged only */
    int64_t m_nMinFileSize;           /* logged only */
    int64_t m_nBytesFind;             /* bytes of a raw file searched, 0 = all */
    int32_t m_nMaxRecords;            /* records per scan before it stops, 0 = no limit */
    int32_t m_nMaxMatchedTimes;       /* match entries per file, 0 = no limit */
    int32_t m_nMaxContentSummary;     /* entries per keyword with a content summary, 0 = all */
    int16_t m_nTurnAngle;             /* turned recognition attempts run only while 0 */
    void *m_pContext;                 /* first argument of every callback */
    NorvexResultCallback m_pfnResult; /* may be NULL */
    NorvexPauseCallback m_pfnPause;   /* may be NULL */
    NorvexStopCallback m_pfnStop;     /* may be NULL */
    NorvexProgressCallback m_pfnProgress; /* may be NULL */
    void *m_reserved2;
} ScanConfig;

#if defined(__cplusplus) && __cplusplus >= 201103L
#  define NORVEX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#  define NORVEX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#if UINTPTR_MAX == 0xFFFFFFFFu
NORVEX_STATIC_ASSERT(sizeof(ScanConfig) == 96, "ScanConfig is 96 bytes on 32-bit builds");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pszBaseFolder) == 4, "m_pszBaseFolder at 4");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pszTempName) == 8, "m_pszTempName at 8");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, Flag) == 12, "Flag at 12");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMaxFileSize) == 32, "m_nMaxFileSize at 32");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMinFileSize) == 40, "m_nMinFileSize at 40");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nBytesFind) == 48, "m_nBytesFind at 48");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMaxRecords) == 56, "m_nMaxRecords at 56");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMaxMatchedTimes) == 60, "m_nMaxMatchedTimes at 60");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMaxContentSummary) == 64, "m_nMaxContentSummary at 64");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nTurnAngle) == 68, "m_nTurnAngle at 68");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pContext) == 72, "m_pContext at 72");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pfnResult) == 76, "m_pfnResult at 76");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pfnPause) == 80, "m_pfnPause at 80");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pfnStop) == 84, "m_pfnStop at 84");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pfnProgress) == 88, "m_pfnProgress at 88");
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
NORVEX_STATIC_ASSERT(sizeof(ScanConfig) == 136, "ScanConfig is 136 bytes on LP64 builds");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pszBaseFolder) == 8, "m_pszBaseFolder at 8");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, Flag) == 24, "Flag at 24");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nBytesFind) == 64, "m_nBytesFind at 64");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nMaxRecords) == 72, "m_nMaxRecords at 72");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_nTurnAngle) == 84, "m_nTurnAngle at 84");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pContext) == 88, "m_pContext at 88");
NORVEX_STATIC_ASSERT(offsetof(ScanConfig, m_pfnProgress) == 120, "m_pfnProgress at 120");
#endif

/* Opaque scanner handle. */
typedef struct NorvexScanner *NORVEX_HANDLE;

/* ---- Exports -------------------------------------------------------------
 * Every function taking a handle returns 0 for a NULL handle. */
NORVEX_API int NORVEX_CALL Norvex_Init(void);   /* no-op, returns 1 */
NORVEX_API int NORVEX_CALL Norvex_Uninit(void); /* no-op, returns 1 */
NORVEX_API int NORVEX_CALL Norvex_MakeHandle(NORVEX_HANDLE *out);
NORVEX_API int NORVEX_CALL Norvex_FreeHandle(NORVEX_HANDLE handle);
/* Copies the record, prepares the working folders; 0 on a bad record or folder. */
NORVEX_API int NORVEX_CALL Norvex_Initilize(NORVEX_HANDLE handle, const ScanConfig *config);
NORVEX_API int NORVEX_CALL Norvex_Uninitialize(NORVEX_HANDLE handle);
/* Background scan of the scan paths; 0 when not initialised. */
NORVEX_API int NORVEX_CALL Norvex_StartScan(NORVEX_HANDLE handle);
/* Stops the scan and returns when every scan thread has ended. */
NORVEX_API int NORVEX_CALL Norvex_StopScan(NORVEX_HANDLE handle);
/* 1 while the folder walk of a background scan runs. */
NORVEX_API int NORVEX_CALL Norvex_IsScaning(NORVEX_HANDLE handle);
/* Waits until every parse thread is idle or the scan is stopped. */
NORVEX_API int NORVEX_CALL Norvex_WaitAllThreadIdle(NORVEX_HANDLE handle);
/* Walks one folder on the caller's thread; 0 when it is excluded or empty. */
NORVEX_API int NORVEX_CALL Norvex_ScanPath(NORVEX_HANDLE handle, const NORVEX_CHAR *folder);
NORVEX_API int NORVEX_CALL Norvex_SetScanPath(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
/* One file name or bare extension, filed under the built-in list holding it; 0 if none. */
NORVEX_API int NORVEX_CALL Norvex_SetFileType(NORVEX_HANDLE handle, const NORVEX_CHAR *name);
NORVEX_API int NORVEX_CALL Norvex_SetDocFileType(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
NORVEX_API int NORVEX_CALL Norvex_SetImgFileType(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
NORVEX_API int NORVEX_CALL Norvex_SetZipFileType(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
NORVEX_API int NORVEX_CALL Norvex_SetKeyword(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
NORVEX_API int NORVEX_CALL Norvex_SetExcludeKeyword(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
NORVEX_API int NORVEX_CALL Norvex_SetExcludePath(NORVEX_HANDLE handle, const NORVEX_CHAR *list);
/* Date window for NORVEX_FLAG_DATE_WINDOW; ANSI texts, NULL stored as empty. */
NORVEX_API int NORVEX_CALL Norvex_SetDateTime(NORVEX_HANDLE handle, const char *start, const char *end);
NORVEX_API int NORVEX_CALL Norvex_MatchDocFile(NORVEX_HANDLE handle, const NORVEX_CHAR *path);
NORVEX_API int NORVEX_CALL Norvex_MatchImgFile(NORVEX_HANDLE handle, const NORVEX_CHAR *path);
NORVEX_API int NORVEX_CALL Norvex_MatchZipFile(NORVEX_HANDLE handle, const NORVEX_CHAR *path);
/* Queues one file for the parse threads; 0 when the queue holds 100 entries.
 * value bit 0: delete the file after its scan. */
NORVEX_API int NORVEX_CALL Norvex_PushFile(NORVEX_HANDLE handle, const NORVEX_CHAR *path,
                                           const NORVEX_CHAR *reported_path, uint32_t value);
/* Scans one file on the caller's thread; 1 when anything matched. */
NORVEX_API int NORVEX_CALL Norvex_ParseFile(NORVEX_HANDLE handle, const NORVEX_CHAR *path,
                                            const NORVEX_CHAR *reported_path, uint32_t value);
/* The four queue counts all return the total number of queued entries. */
NORVEX_API int NORVEX_CALL Norvex_DocQueueCount(NORVEX_HANDLE handle);
NORVEX_API int NORVEX_CALL Norvex_ImgQueueCount(NORVEX_HANDLE handle);
NORVEX_API int NORVEX_CALL Norvex_ZipQueueCount(NORVEX_HANDLE handle);
NORVEX_API int NORVEX_CALL Norvex_QueueCount(NORVEX_HANDLE handle);

/* ---- Result records ------------------------------------------------------
 * A record is a concatenation of items, no header:
 *   u8 name length N, N bytes ASCII name, u8 type, u32le value length L,
 *   L bytes value, 2 zero bytes.
 * The type byte is one of the NORVEX_ITEM_* codes below.
 * Items: "Result" (8), "Flag" (3; 1 = marked hit, 2 = unreadable/encrypted,
 * 4 = could not be opened: see NORVEX_FLAG_REPORT_UNREADABLE), "FilePath" (13),
 * "Unreadable" (13, the reason, only with "Flag" 4), "MatchInfo" (14) holding "MatchInfo" (12) entries with
 * "Keyword" (11), "MatchText" (11 or 13), "PageIndex" (11, decimal),
 * "Content" (13, optional). MSG files add "From", "SentOn", "To", "Subject",
 * "Attachment" (11). */
#define NORVEX_ITEM_FLAG        3  /* 4-byte flag word */
#define NORVEX_ITEM_NUMBER      8  /* 32-bit number */
#define NORVEX_ITEM_ANSI       11  /* ANSI code page text, no terminator */
#define NORVEX_ITEM_ENTRY      12  /* nested container: one match entry */
#define NORVEX_ITEM_WIDE       13  /* UTF-16LE text, no terminator */
#define NORVEX_ITEM_ENTRY_LIST 14  /* nested container: list of "MatchInfo" items */

/* Bits of the "Flag" item. */
#define NORVEX_RESULT_MARKED     1u  /* a hit carried a classification mark */
#define NORVEX_RESULT_ENCRYPTED  2u  /* the file, or one of its outputs, is encrypted or damaged */
#define NORVEX_RESULT_UNREADABLE 4u  /* the file or folder could not be opened or read */

#ifdef __cplusplus
}
#endif

#endif /* NORVEX_NORVEX_H */
