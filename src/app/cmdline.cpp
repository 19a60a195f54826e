// The command line: options H and M after "-" or "/", and a file to play.
#include <ctype.h>

#include "app/maudio.h"

// Sets hiding, nomenu, DefPlay and DoDef from the command tail. Returns 1
// when a file name does not fit DefPlay (the caller refuses to start: a cut
// name would play some other file), else 0.
int16_t Parse(LPCSTR line)
{
    const unsigned char* p = (const unsigned char*)line;
    int16_t tooLong = 0;

    while (*p) {
        if (*p == ' ' || *p == '!') {
            p++;
        } else if (*p == '-' || *p == '/') {
            if (p[1] == 0)
                break;
            int letter = toupper(p[1]);
            if (letter == 'H')
                hiding = 1;
            else if (letter == 'M')
                nomenu = 1;
            p += 2;
        } else if (*p < ' ') {
            p++; /* a control character begins no name */
        } else {
            const unsigned char* name = p;
            while (*p > ' ')
                p++;
            int len = (int)(p - name);
            if (len >= (int)sizeof(DefPlay)) {
                tooLong = 1;
            } else {
                lstrcpyn(DefPlay, (LPCSTR)name, len + 1);
                DoDef = 1;
            }
        }
    }
    return tooLong;
}
