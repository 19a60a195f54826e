/*
 * windows.h - the Windows 3.x programming interface of the win16 layer.
 *
 * Written for this project from the behaviour programs expect. Types keep
 * their Win16 widths, except that every pointer is native and everything
 * that carries an address (LPARAM, FARPROC) is pointer-sized. Handles are
 * 16-bit indices into the layer's tables.
 */
#ifndef WIN16_WINDOWS_H
#define WIN16_WINDOWS_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
/* C linkage turns off C++ name mangling, so a driver written in C and the layer built as C++ agree
   on one symbol name for each call. */
#define W16_EXTERN_C extern "C"
#else
#define W16_EXTERN_C
#endif

/* Default visibility keeps the call in the dynamic symbol table even when a library is built with
   hidden symbols. The calling-convention and pointer-size words defined after it are empty, so
   Win16 source compiles with the native convention and flat pointers. */
#define WINAPI_EXPORT __attribute__((visibility("default")))
#define WINAPI
#define PASCAL
#define CALLBACK
#define FAR
#define NEAR
#define _far
#define _huge
#define _export
#define W16API W16_EXTERN_C WINAPI_EXPORT

/* ---- basic types ---------------------------------------------------- */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
/* A fixed 32-bit type rather than the C type long, which has 64 bits on 64-bit Linux and would
   change wrap-around and structure sizes. */
typedef int32_t LONG;
/* Only 16 bits wide: a wider value stored here loses its upper half, so 0x10000 turns into 0 and
   reads as FALSE. Compare first, then store the result. */
typedef int16_t BOOL;
/* UINT has 16 bits while plain int in these prototypes is the native int. Passing 70000 as a UINT
   delivers 4464, and -1 arrives as 65535. */
typedef uint16_t UINT;
/* Wide enough for a handle or a control id, but not for a pointer; addresses travel in LPARAM. */
typedef uint16_t WPARAM;
typedef intptr_t LPARAM;
/* Stays at 32 bits although LPARAM is pointer-sized, so a message result cannot carry an address
   back on a 64-bit host. Hand over a buffer through lParam instead. */
typedef LONG LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef void* HPVOID; /* huge pointer */

/* The handle types below are plain aliases of this one 16-bit integer. The compiler therefore
   accepts an HDC where an HWND is wanted, and C++ overloads that differ only in handle type
   collide. */
typedef WORD HANDLE;
typedef HANDLE HWND;
typedef HANDLE HMENU;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HBITMAP;
typedef HANDLE HBRUSH;
typedef HANDLE HPEN;
typedef HANDLE HFONT;
typedef HANDLE HGDIOBJ;
typedef HANDLE HDC;
typedef HANDLE HRSRC;
typedef int16_t HFILE;
typedef DWORD COLORREF;

/* Generic procedure address: cast to the real signature before calling. */
typedef LRESULT (CALLBACK* FARPROC)();
typedef BOOL (CALLBACK* W16DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef LRESULT (CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (CALLBACK* TIMERPROC)(HWND, UINT, UINT, DWORD);
typedef BOOL (CALLBACK* WNDENUMPROC)(HWND, LPARAM);

#define TRUE 1
#define FALSE 0

#define LOBYTE(w) ((BYTE)((w) & 0xFF))
/* The cast to WORD drops bits above 15 before the shift: HIBYTE(0x12345) is 0x23. */
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
/* Going through uintptr_t lets pointers and pointer-sized LPARAMs be split too. The result is
   unsigned: a packed coordinate of -5 comes out as 65531, so cast it to int16_t to get the sign
   back. */
#define LOWORD(l) ((WORD)((uintptr_t)(l) & 0xFFFF))
/* Takes bits 16 to 31, so the upper half of a 64-bit LPARAM is ignored. An address cannot be
   rebuilt from LOWORD and HIWORD there. */
#define HIWORD(l) ((WORD)(((uintptr_t)(l) >> 16) & 0xFFFF))
/* hi is cut to 16 bits first, so that a negative value does not spread its sign, and then widened
   to DWORD, so that the shift is unsigned. MAKELONG(0x1234, 0x8000) has the bits 0x80001234, a
   negative LONG. */
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
/* The step through DWORD stops sign extension into a 64-bit LPARAM: a high word of 0x8000 gives
   0x80000000, not 0xFFFFFFFF80000000. */
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
/* Hides a 16-bit number in a string pointer. The result must not be read as text, and larger
   numbers are cut: 65537 becomes 1. */
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
/* Tells a number made by MAKEINTRESOURCE from a real string by its value below 0x10000, so test
   this before reading any characters. NULL also counts as a number, namely 0. */
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
/* Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each part is cut to a byte, so 256
   becomes 0 rather than spilling into its neighbour. */
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))

/* Coordinates here are native ints, not 16-bit values, so POINT and RECT cannot be laid over Win16
   data read from a file. */
typedef struct tagPOINT { int x, y; } POINT, *LPPOINT;
/* By Windows convention right and bottom lie just outside the area, so the width is right - left:
   10 to 30 covers 20 pixels. */
typedef struct tagRECT { int left, top, right, bottom; } RECT, *LPRECT;
typedef const RECT* LPCRECT;

/* ---- program entry ---------------------------------------------------- */
/* The program defines WINMAIN; the layer's start-up calls it once. */
typedef int16_t (PASCAL* WIN16ENTRY)(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                     LPSTR lpCmdLine, int16_t nCmdShow);

/* ==== KERNEL ============================================================ */
W16API void WINAPI FatalAppExit(UINT action, LPCSTR text);
W16API int WINAPI GetModuleFileName(HINSTANCE inst, LPSTR buf, int size);
W16API HMODULE WINAPI GetModuleHandle(LPCSTR name);

W16API LPSTR WINAPI lstrcpy(LPSTR dst, LPCSTR src);
W16API LPSTR WINAPI lstrcpyn(LPSTR dst, LPCSTR src, int size);
W16API LPSTR WINAPI lstrcat(LPSTR dst, LPCSTR src);
W16API int WINAPI lstrcmp(LPCSTR a, LPCSTR b);
W16API int WINAPI lstrcmpi(LPCSTR a, LPCSTR b);
W16API int WINAPI lstrlen(LPCSTR s);

W16API int WINAPI GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def,
                                          LPSTR buf, int size, LPCSTR file);
/* The default is an int but the result a UINT: a default of -1 can only come back as 65535. */
W16API UINT WINAPI GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
W16API BOOL WINAPI WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                                             LPCSTR file);

/* files */
#define OFS_MAXPATHNAME 128
/* The members add up to 1 + 1 + 2 + 4 + 128 = 136 bytes, which fits the one-byte length cBytes. A
   path array 120 bytes longer would make 256 and overflow it. */
typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    UINT nErrCode;
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;

/* The access modes are numbers, not flags. OF_READ is 0, so testing it with & gives 0 for any
   mode; mask the low bits and compare. */
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
/* Contains the bits of both OF_SHARE_EXCLUSIVE and OF_SHARE_DENY_WRITE, so the sharing mode has to
   be masked with 0x70 and compared as a whole. */
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

/* Keep file handles in an HFILE when testing for this. In a UINT the same bits read 65535, which
   does not equal -1 once both sides are promoted to int. */
#define HFILE_ERROR ((HFILE)-1)

W16API HFILE WINAPI OpenFile(LPCSTR name, OFSTRUCT* of, UINT mode);
W16API HFILE WINAPI _lopen(LPCSTR name, int mode);
W16API HFILE WINAPI _lcreat(LPCSTR name, int attrs);
/* Count and result have 16 bits, which limits one call to less than 64 KB; _hread and _hwrite take
   a LONG for larger blocks. */
W16API UINT WINAPI _lread(HFILE f, void* buf, UINT count);
W16API UINT WINAPI _lwrite(HFILE f, const void* buf, UINT count);
W16API LONG WINAPI _hread(HFILE f, void* buf, LONG count);
W16API LONG WINAPI _hwrite(HFILE f, const void* buf, LONG count);
W16API LONG WINAPI _llseek(HFILE f, LONG offset, int origin);
W16API HFILE WINAPI _lclose(HFILE f);

/* global memory */
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
/* GMEM_FIXED is 0, so GPTR is just the zero-fill bit 0x0040, while GHND is 0x0042. */
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

/* The result is a 16-bit handle, never an address, even with GPTR. The memory is reached through
   GlobalLock, and each lock is paired with a GlobalUnlock. */
W16API HGLOBAL WINAPI GlobalAlloc(UINT flags, DWORD size);
W16API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL h, DWORD size, UINT flags);
W16API void* WINAPI GlobalLock(HGLOBAL h);
W16API BOOL WINAPI GlobalUnlock(HGLOBAL h);
W16API HGLOBAL WINAPI GlobalFree(HGLOBAL h);
W16API DWORD WINAPI GlobalSize(HGLOBAL h);
W16API UINT WINAPI GlobalFlags(HGLOBAL h); /* low byte: lock count */

/* libraries; a result below 32 is an error code */
W16API HINSTANCE WINAPI LoadLibrary(LPCSTR name);
W16API void WINAPI FreeLibrary(HINSTANCE lib);
W16API FARPROC WINAPI GetProcAddress(HINSTANCE lib, LPCSTR name);
W16API FARPROC WINAPI MakeProcInstance(FARPROC proc, HINSTANCE inst);
W16API void WINAPI FreeProcInstance(FARPROC proc);
/* The 32-bit millisecond count wraps after about 49.7 days. Subtract as DWORD rather than
   comparing times: from 0xFFFFFFFB to 5 the difference is still 10. */
W16API DWORD WINAPI GetTickCount(void);

/* ==== USER ============================================================== */
/* messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_PAINTICON 0x0026
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
/* A 16-bit wParam has room for the id alone, so a control's handle and notification code come
   packed in lParam. */
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_CTLCOLOR 0x0019
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
/* Numbers from here on belong to the window class. BM_GETCHECK, EM_GETSEL and CB_GETEDITSEL are
   all 0x0400, so a control message sent to the wrong kind of control is taken for another one. */
#define WM_USER 0x0400

/* virtual keys */
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
/* Key codes are not characters: 0x25 is the left arrow in WM_KEYDOWN but a percent sign in
   WM_CHAR. Do not handle both messages with one table. */
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
/* accelerator flags */
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

/* hit-test codes */
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
/* The eight sizing edges and corners run without a gap from 10 to 17, so a range test from HTLEFT
   to HTBOTTOMRIGHT covers them. */
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18

/* window styles */
#define WS_OVERLAPPED 0x00000000L
/* This is the sign bit of a LONG, so GetWindowLong returns a negative number for a pop-up's style.
   Convert to DWORD before shifting or comparing. */
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
/* Equals WS_BORDER | WS_DLGFRAME. A non-zero & is not enough, because a window with a border alone
   passes it; compare the masked value with WS_CAPTION. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
/* Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. Whether the window is a
   control or a framed window decides the meaning. */
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

/* The low 16 style bits are read per class: 0x80 is DS_MODALFRAME on a dialog, SS_NOPREFIX on
   static text and ES_AUTOHSCROLL on an edit field. */
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L

/* control styles */
#define BS_PUSHBUTTON 0x00L
/* The button kinds are numbers in the low four bits, not flags: BS_AUTOCHECKBOX (3) contains the
   bits of 1 and 2. Mask with 0x0F and compare; BS_LEFTTEXT is a real flag, so 0x23 is an automatic
   check box with its text at the left. */
#define BS_DEFPUSHBUTTON 0x01L
#define BS_CHECKBOX 0x02L
#define BS_AUTOCHECKBOX 0x03L
#define BS_RADIOBUTTON 0x04L
#define BS_3STATE 0x05L
#define BS_AUTO3STATE 0x06L
#define BS_GROUPBOX 0x07L
#define BS_USERBUTTON 0x08L
#define BS_AUTORADIOBUTTON 0x09L
#define BS_OWNERDRAW 0x0BL
#define BS_LEFTTEXT 0x20L

#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L

#define SS_LEFT 0x00L
#define SS_CENTER 0x01L
#define SS_RIGHT 0x02L
#define SS_ICON 0x03L
#define SS_BLACKRECT 0x04L
#define SS_GRAYRECT 0x05L
#define SS_WHITERECT 0x06L
#define SS_BLACKFRAME 0x07L
#define SS_SIMPLE 0x0BL
#define SS_LEFTNOWORDWRAP 0x0CL
/* A flag on top of the numbered kinds, so strip it before comparing: 0x8C is SS_LEFTNOWORDWRAP
   with "&" shown as it stands. */
#define SS_NOPREFIX 0x80L

#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L

#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
/* Has the bits of both CBS_SIMPLE and CBS_DROPDOWN, so mask with 3 and compare instead of testing
   single bits. */
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L

/* control messages and notifications */
#define BM_GETCHECK (WM_USER + 0)
#define BM_SETCHECK (WM_USER + 1)
#define BM_GETSTATE (WM_USER + 2)
#define BM_SETSTATE (WM_USER + 3)
#define BM_SETSTYLE (WM_USER + 4)
#define BN_CLICKED 0
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define EM_GETSEL (WM_USER + 0)
#define EM_SETSEL (WM_USER + 1)
#define EM_LIMITTEXT (WM_USER + 21)
#define EN_CHANGE 0x0300

#define CB_GETEDITSEL (WM_USER + 0)
#define CB_LIMITTEXT (WM_USER + 1)
#define CB_SETEDITSEL (WM_USER + 2)
#define CB_ADDSTRING (WM_USER + 3)
#define CB_DELETESTRING (WM_USER + 4)
#define CB_GETCOUNT (WM_USER + 6)
#define CB_GETCURSEL (WM_USER + 7)
/* The message has no place for a buffer size. Ask CB_GETLBTEXTLEN first and allow one more byte
   for the NUL. */
#define CB_GETLBTEXT (WM_USER + 8)
#define CB_GETLBTEXTLEN (WM_USER + 9)
#define CB_INSERTSTRING (WM_USER + 10)
#define CB_RESETCONTENT (WM_USER + 11)
#define CB_FINDSTRING (WM_USER + 12)
#define CB_SELECTSTRING (WM_USER + 13)
#define CB_SETCURSEL (WM_USER + 14)
#define CB_SHOWDROPDOWN (WM_USER + 15)
#define CB_FINDSTRINGEXACT (WM_USER + 24)
#define CB_GETDROPPEDSTATE (WM_USER + 20)
/* Keep the result of a CB_ message in a signed type; in a UINT this value turns into 65535 and
   looks like an index. */
#define CB_ERR (-1)
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5

/* scroll bars */
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#define SB_PAGEUP 2
#define SB_PAGEDOWN 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_BOTTOM 7
#define SB_ENDSCROLL 8

/* ShowWindow */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9

/* GetWindowWord / GetWindowLong */
#define GWW_HINSTANCE (-6)
#define GWW_HWNDPARENT (-8)
#define GWW_ID (-12)
#define GWL_STYLE (-16)
/* A byte offset into the dialog's extra window data, unlike the negative indices above, which name
   fixed fields. */
#define DWL_MSGRESULT 0

/* message boxes */
#define MB_OK 0x0000
#define MB_OKCANCEL 0x0001
#define MB_ABORTRETRYIGNORE 0x0002
#define MB_YESNOCANCEL 0x0003
#define MB_YESNO 0x0004
#define MB_RETRYCANCEL 0x0005
#define MB_ICONHAND 0x0010
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x0020
/* The icon is a number in bits 4 to 7: 0x30 holds the bits of MB_ICONHAND and MB_ICONQUESTION.
   Mask with 0xF0 and compare. A full style adds up by fields: MB_YESNO | MB_ICONQUESTION |
   MB_DEFBUTTON2 is 0x0124. */
#define MB_ICONEXCLAMATION 0x0030
#define MB_ICONASTERISK 0x0040
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_TASKMODAL 0x2000

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

/* menus */
#define MF_INSERT 0x0000
#define MF_CHANGE 0x0080
#define MF_APPEND 0x0100
#define MF_DELETE 0x0200
#define MF_REMOVE 0x1000
#define MF_BYCOMMAND 0x0000
/* MF_BYCOMMAND is 0, so a call without this flag takes its number as a command id, not as a place
   counted from 0. */
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_STRING 0x0000
#define MF_BITMAP 0x0004
/* The same value as MF_APPEND; the call it is passed to decides which of the two is meant. */
#define MF_OWNERDRAW 0x0100
#define MF_POPUP 0x0010
#define MF_MENUBARBREAK 0x0020
#define MF_MENUBREAK 0x0040
#define MF_HELP 0x4000

/* owner-draw */
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010

typedef struct tagDRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    /* Has 32 bits, so on a 64-bit host it can hold an index or a handle but not an address. */
    DWORD itemData;
} DRAWITEMSTRUCT, *LPDRAWITEMSTRUCT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

/* Filled by BeginPaint and handed back to EndPaint, so it must live, unchanged, for the whole time
   of the painting. */
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, *LPPAINTSTRUCT;

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* stock cursors and icons */
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
/* Has the same number as IDC_ARROW; only the choice of LoadIcon or LoadCursor tells them apart. */
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)

/* WinHelp */
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
/* An alias of HELP_INDEX: a switch may name just one of the two, or the compiler rejects the
   duplicate case. */
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004
#define HELP_SETINDEX 0x0005
#define HELP_KEY 0x0101

/* dialogs */
W16API int WINAPI DialogBox(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc);
/* Modeless, unlike DialogBox: it returns while the dialog is open. The caller's message loop
   passes messages to IsDialogMessage, and the dialog is ended with DestroyWindow, not EndDialog. */
W16API HWND WINAPI CreateDialog(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc);
W16API void WINAPI EndDialog(HWND dlg, int result);
W16API HWND WINAPI GetDlgItem(HWND dlg, int id);
W16API int WINAPI GetDlgCtrlID(HWND wnd);
W16API void WINAPI SetDlgItemText(HWND dlg, int id, LPCSTR text);
W16API int WINAPI GetDlgItemText(HWND dlg, int id, LPSTR buf, int size);
W16API void WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned);
/* ok tells a typed 0 from text that is no number. It must point to a 16-bit BOOL, not an int, and
   a signed value needs a cast to int16_t: -5 arrives as 65531. */
W16API UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned);
W16API LRESULT WINAPI SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp);
W16API void WINAPI CheckDlgButton(HWND dlg, int id, UINT check);
W16API UINT WINAPI IsDlgButtonChecked(HWND dlg, int id);
W16API void WINAPI CheckRadioButton(HWND dlg, int first, int last, int check);
W16API LRESULT WINAPI DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

/* windows */
W16API BOOL WINAPI ShowWindow(HWND wnd, int cmd);
W16API BOOL WINAPI EnableWindow(HWND wnd, BOOL enable);
W16API BOOL WINAPI IsWindowEnabled(HWND wnd);
W16API BOOL WINAPI IsWindow(HWND wnd);
W16API BOOL WINAPI IsIconic(HWND wnd);
W16API BOOL WINAPI IsWindowVisible(HWND wnd);
W16API void WINAPI SetWindowText(HWND wnd, LPCSTR text);
W16API int WINAPI GetWindowText(HWND wnd, LPSTR buf, int size);
W16API int WINAPI GetWindowTextLength(HWND wnd);
W16API WORD WINAPI GetWindowWord(HWND wnd, int index);
W16API LONG WINAPI GetWindowLong(HWND wnd, int index);
W16API LONG WINAPI SetWindowLong(HWND wnd, int index, LONG value);
W16API HWND WINAPI GetParent(HWND wnd);
W16API HWND WINAPI FindWindow(LPCSTR cls, LPCSTR title);
/* calls proc for each top-level window, of every program, until it returns FALSE */
W16API BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lp);
W16API void WINAPI GetClientRect(HWND wnd, RECT* rc);
W16API void WINAPI GetWindowRect(HWND wnd, RECT* rc);
W16API void WINAPI MoveWindow(HWND wnd, int x, int y, int cx, int cy, BOOL repaint);
W16API void WINAPI InvalidateRect(HWND wnd, const RECT* rc, BOOL erase);
W16API void WINAPI UpdateWindow(HWND wnd);
/* Pair it with EndPaint in each WM_PAINT, even with nothing to draw: it marks the area as painted,
   and without that the message keeps coming. */
W16API HDC WINAPI BeginPaint(HWND wnd, PAINTSTRUCT* ps);
W16API void WINAPI EndPaint(HWND wnd, const PAINTSTRUCT* ps);
W16API HDC WINAPI GetDC(HWND wnd);
W16API int WINAPI ReleaseDC(HWND wnd, HDC dc);
W16API HWND WINAPI GetFocus(void);
W16API HWND WINAPI SetFocus(HWND wnd);
W16API HWND WINAPI GetActiveWindow(void);
W16API BOOL WINAPI DestroyWindow(HWND wnd);

/* messages */
W16API BOOL WINAPI PostMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
/* Returns after the receiver has handled the message, so lParam may point to a local variable.
   With PostMessage that variable could be gone by the time it is read. */
W16API LRESULT WINAPI SendMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
/* Returns 0 for WM_QUIT, which is what ends a message loop after PostQuitMessage. */
W16API BOOL WINAPI GetMessage(MSG* msg, HWND wnd, UINT first, UINT last);
W16API BOOL WINAPI PeekMessage(MSG* msg, HWND wnd, UINT first, UINT last, UINT remove);
W16API BOOL WINAPI TranslateMessage(const MSG* msg);
W16API LONG WINAPI DispatchMessage(const MSG* msg);
W16API void WINAPI PostQuitMessage(int code);
W16API LRESULT WINAPI DefWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
/* TRUE means the message has been dealt with; passing it on to TranslateMessage and
   DispatchMessage would handle it twice. */
W16API BOOL WINAPI IsDialogMessage(HWND dlg, MSG* msg);

/* timers */
W16API UINT WINAPI SetTimer(HWND wnd, UINT id, UINT ms, TIMERPROC proc);
W16API BOOL WINAPI KillTimer(HWND wnd, UINT id);

/* scroll bars */
W16API int WINAPI SetScrollPos(HWND wnd, int bar, int pos, BOOL redraw);
W16API int WINAPI GetScrollPos(HWND wnd, int bar);
W16API void WINAPI SetScrollRange(HWND wnd, int bar, int min, int max, BOOL redraw);
W16API void WINAPI GetScrollRange(HWND wnd, int bar, int* min, int* max);

/* menus */
W16API HMENU WINAPI GetMenu(HWND wnd);
W16API HMENU WINAPI GetSubMenu(HMENU menu, int pos);
W16API HMENU WINAPI CreateMenu(void);
W16API HMENU WINAPI CreatePopupMenu(void);
W16API BOOL WINAPI AppendMenu(HMENU menu, UINT flags, UINT id, LPCSTR text);
W16API BOOL WINAPI DestroyMenu(HMENU menu);
W16API BOOL WINAPI CheckMenuItem(HMENU menu, UINT id, UINT flags);
W16API BOOL WINAPI EnableMenuItem(HMENU menu, UINT id, UINT flags);
W16API int WINAPI GetMenuItemCount(HMENU menu);
W16API UINT WINAPI GetMenuState(HMENU menu, UINT id, UINT flags);
W16API void WINAPI DrawMenuBar(HWND wnd);
W16API HMENU WINAPI LoadMenu(HINSTANCE inst, LPCSTR name);

/* message boxes, cursors, icons, help */
W16API int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
W16API void WINAPI MessageBeep(UINT type);
W16API HCURSOR WINAPI LoadCursor(HINSTANCE inst, LPCSTR name);
W16API HCURSOR WINAPI SetCursor(HCURSOR cursor);
W16API HICON WINAPI LoadIcon(HINSTANCE inst, LPCSTR name);
W16API BOOL WINAPI DestroyIcon(HICON icon);
W16API BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon);
W16API BOOL WINAPI WinHelp(HWND wnd, LPCSTR file, UINT cmd, DWORD data);

/* formatting; never writes more than 1024 characters with the NUL */
W16API int WINAPI wsprintf(LPSTR buf, LPCSTR fmt, ...);
/* Uses up the native va_list. A caller that formats the same arguments twice needs a va_copy made
   beforehand, and va_end stays its own duty. */
W16API int WINAPI wvsprintf(LPSTR buf, LPCSTR fmt, va_list args);

/* ==== GDI =============================================================== */
#define SRCCOPY 0x00CC0020L
#define SRCPAINT 0x00EE0086L
/* Draws a shape with a hole around it in two steps: SRCAND with a mask, then SRCPAINT with the
   picture. Where the mask is 0xFF and the picture 0, a target byte 0xC0 stays 0xC0; where the mask
   is 0, the picture's byte replaces it. */
#define SRCAND 0x008800C6L
#define SRCINVERT 0x00660046L
#define NOTSRCCOPY 0x00330008L
#define BLACKNESS 0x00000042L
#define WHITENESS 0x00FF0062L

typedef struct tagBITMAP {
    int bmType;
    int bmWidth;
    int bmHeight;
    int bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    /* A native pointer, so the structure's size depends on the host; pass sizeof(BITMAP) to
       GetObject rather than a fixed number. */
    void* bmBits;
} BITMAP, *LPBITMAP;

W16API HBITMAP WINAPI LoadBitmap(HINSTANCE inst, LPCSTR name);
W16API HDC WINAPI CreateCompatibleDC(HDC dc);
/* Returns the object selected before. Keep it and select it back before deleting the new object or
   the DC, since an object must not be deleted while a DC uses it. */
W16API HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ obj);
W16API BOOL WINAPI DeleteDC(HDC dc);
W16API BOOL WINAPI DeleteObject(HGDIOBJ obj);
W16API int WINAPI GetObject(HGDIOBJ obj, int size, void* out);
W16API BOOL WINAPI StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy,
                              int scx, int scy, DWORD rop);
/* One cx and cy serve source and target alike; StretchBlt takes a separate source size when the
   picture has to be scaled. */
W16API BOOL WINAPI BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int sx, int sy,
                          DWORD rop);

#endif
