// The command line: options H and M after "-" or "/", and a file to play.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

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

static const char szVersion[] = "VornSound Player 1.0";

static const char szUsage[] =
    "Usage: maudio [-h] [-m] [FILE]\n"
    "Plays MPEG audio and RIFF WAV files.\n"
    "\n"
    "  FILE       open FILE and play it; the window closes at the end\n"
    "  -m         the small window without a menu (FILE is needed)\n"
    "  -h         the window's first control takes the keyboard focus\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Without a display the player runs in the terminal: Space plays or stops,\n"
    "Left/Right and PgUp/PgDn move while stopped, r repeat, q quits, ? keys.\n"
    "Exit status: 0 done; 1 refused at start; 3 an error was shown;\n"
    "4 an error left nothing to play and no keyboard to go on with.\n";

// "--help" or "--version" as the first word of the command tail: written on
// standard output. Returns 1 when one was given (the program then ends),
// else 0. Single letters after "-" or "/" are Parse's, so these cannot clash.
int16_t ProgramOption(LPCSTR line)
{
    while (*line == ' ')
        line++;
    size_t len = 0;
    while ((unsigned char)line[len] > ' ')
        len++;
    const char* text = 0;
    if (len == 6 && strncmp(line, "--help", 6) == 0)
        text = szUsage;
    else if (len == 9 && strncmp(line, "--version", 9) == 0)
        text = szVersion;
    if (!text)
        return 0;
    fputs(text, stdout);
    if (text == szVersion)
        fputc('\n', stdout);
    fflush(stdout);
    return 1;
}
