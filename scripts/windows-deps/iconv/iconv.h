/* iconv for MinGW over the Windows code-page converters: conversions between UTF-8, UTF-16 and the code pages. */
#ifndef NORVEX_WINDOWS_ICONV_H
#define NORVEX_WINDOWS_ICONV_H
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
typedef struct norvex_iconv* iconv_t;
iconv_t iconv_open(const char* to_code, const char* from_code);
size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left);
int iconv_close(iconv_t cd);
#ifdef __cplusplus
}
#endif
#endif
