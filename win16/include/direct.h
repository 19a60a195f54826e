/* direct.h - run-time directory, file and string helpers in the DOS view. */
#ifndef WIN16_DIRECT_H
#define WIN16_DIRECT_H

#include <windows.h>

/* The current directory as a DOS path ("C:\MUSIC"); NULL when it does not fit. */
W16API char* _getcwd(char* buf, int size);
W16API int _chdir(const char* dospath);
W16API int _getdrive(void); /* 1 = A: */
/* 0 when the file exists (mode 0) and may be read (4), written (2) or both
   (6); -1 otherwise. */
W16API int _access(const char* path, int mode);
/* ASCII upper case in place, as the DOS run-time does it. */
W16API char* _strupr(char* s);

#endif
