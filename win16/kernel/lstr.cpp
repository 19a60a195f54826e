// The kernel's string calls, with the platform's rules: bytes compared as
// unsigned characters, case folded for ASCII only, lstrcpyn always ends
// its copy with a NUL.
#include <windows.h>
#include <direct.h>

#include <cstring>

namespace {

// Bytes outside A to Z, including those above 0x7F, pass unchanged: 'A' (65) becomes 'a' (97).
unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int compare(LPCSTR a, LPCSTR b, bool foldCase)
{
    // A null pointer compares as the empty string, so two nulls are equal and a null sorts before
    // any non-empty string.
    auto pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    auto pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++pa, ++pb) {
        unsigned char ca = foldCase ? lowerAscii(*pa) : *pa;
        unsigned char cb = foldCase ? lowerAscii(*pb) : *pb;
        // The end needs no case of its own: the NUL is the lowest unsigned byte, so "ab" against
        // "abc" compares 0 with 'c' and gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

}  // namespace

W16API LPSTR WINAPI lstrcpy(LPSTR dst, LPCSTR src)
{
    if (!dst)
        return nullptr;
    std::strcpy(dst, src ? src : "");
    return dst;
}

W16API LPSTR WINAPI lstrcpyn(LPSTR dst, LPCSTR src, int size)
{
    if (!dst || size <= 0)
        return dst;
    int i = 0;
    // size counts the NUL, so "HELLO" with size 4 leaves "HEL". A null src copies nothing and
    // leaves an empty string.
    for (; src && i < size - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

W16API LPSTR WINAPI lstrcat(LPSTR dst, LPCSTR src)
{
    if (!dst)
        return nullptr;
    std::strcat(dst, src ? src : "");
    return dst;
}

W16API int WINAPI lstrcmp(LPCSTR a, LPCSTR b) { return compare(a, b, false); }

W16API int WINAPI lstrcmpi(LPCSTR a, LPCSTR b) { return compare(a, b, true); }

W16API int WINAPI lstrlen(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }

// Changes the string in place and returns the same pointer; null comes back as null.
W16API char* _strupr(char* s)
{
    for (char* p = s; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    return s;
}
