/* mmsystem.h - the multimedia calls of the win16 layer: file writes and the clock. */
#ifndef WIN16_MMSYSTEM_H
#define WIN16_MMSYSTEM_H

#include <windows.h>

/* HANDLE is an unsigned 16-bit WORD, so a test for a negative handle can never succeed. */
typedef HANDLE HMMIO;
typedef DWORD FOURCC;

typedef struct _MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    void* pIOProc;
    UINT wErrorRet;
    HANDLE hTask;
    LONG cchBuffer;
    char* pchBuffer;
    char* pchNext;
    char* pchEndRead;
    char* pchEndWrite;
    LONG lBufOffset;
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
} MMIOINFO, *LPMMIOINFO;

#define MMIO_READ 0x00000000L
#define MMIO_WRITE 0x00000001L
#define MMIO_READWRITE 0x00000002L
#define MMIO_CREATE 0x00001000L
#define MMIO_ALLOCBUF 0x00010000L
#define MMIO_EXCLUSIVE 0x00000010L
#define MMIO_DENYWRITE 0x00000020L
#define MMIO_DENYNONE 0x00000040L

#define MMSYSERR_NOERROR 0
#define MMSYSERR_INVALHANDLE 5
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)

/* Packs the first character into the lowest byte, so on a little-endian machine the code has the
   byte order of the file: mmioFOURCC('R','I','F','F') is 0x46464952. The BYTE casts keep a
   negative char from setting the bits of its neighbours. */
#define mmioFOURCC(a, b, c, d) \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | ((FOURCC)(BYTE)(d) << 24))

W16API HMMIO WINAPI mmioOpen(LPSTR name, MMIOINFO* info, DWORD flags);
/* Counts are signed 32-bit values, so one call can ask for more than the 65535 bytes a UINT could
   express, and a negative result can signal failure. */
W16API LONG WINAPI mmioRead(HMMIO h, char* buf, LONG count);
W16API LONG WINAPI mmioWrite(HMMIO h, const char* buf, LONG count);
W16API LONG WINAPI mmioSeek(HMMIO h, LONG offset, int origin);
W16API UINT WINAPI mmioClose(HMMIO h, UINT flags);

/* milliseconds since the program started; virtual under a script */
W16API DWORD WINAPI timeGetTime(void);

#endif
