// The list of installed MPEG drivers (MAUD.LST), the driver menu built from
// it, the choice of driver and its configuration dialog.
#include "app/maudio.h"

// The most bytes one line of the list may take, its dropped rest included,
// so that a file without line ends (a device) is never read for ever.
#define LINE_LIMIT 4096

// ReadLine's work. FALSE when nothing useful can follow: the file ended, or
// the line found no line feed within LINE_LIMIT bytes.
static BOOL ReadListLine(HFILE hf, LPSTR dest)
{
    unsigned char c = 0;
    int len = 0;
    int taken = 0;
    BOOL more = TRUE;
    for (;;) {
        if (taken == LINE_LIMIT || _lread(hf, &c, 1) != 1) {
            more = FALSE;
            break;
        }
        taken++;
        if (c < 0x20)
            break;
        if (len < LINE_SIZE - 1)
            dest[len++] = (char)c;
    }
    dest[len] = 0;
    while (more && c != '\n') {
        if (taken == LINE_LIMIT || _lread(hf, &c, 1) != 1)
            more = FALSE;
        taken++;
    }
    for (int i = 0; dest[i]; i++) {
        if (dest[i] == '^') {
            dest[i] = '\r';
        } else if (dest[i] == ';') {
            while (i > 0 && dest[i - 1] == ' ')
                i--;
            dest[i] = 0;
            break;
        }
    }
    return more;
}

// Reads the next line into dest (LINE_SIZE bytes): printable bytes up to the
// first control byte, at most LINE_SIZE - 1 of them (the rest of a longer
// line is dropped), then the rest of the line, up to LINE_LIMIT bytes in
// all. "^" becomes a carriage return; ";" starts a comment, which takes the
// blanks before it along.
void ReadLine(HFILE hf, LPSTR dest)
{
    ReadListLine(hf, dest);
}

// The decimal number that starts a text, as atol reads it on 32 bits.
static LONG ListCount(LPCSTR text)
{
    const unsigned char* p = (const unsigned char*)text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    int negative = 0;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    DWORD n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10 + (*p++ - '0');
    return (LONG)(negative ? 0u - n : n);
}

static BOOL AtEndOfFile(HFILE hf, LONG size)
{
    return _llseek(hf, 0, 1) >= size;
}

// Splits an entry line "tag,anything"text" in place: the tag (at most 4
// characters, blanks kept) goes to tag, and the result is the text, cut
// from its end of every character below "0" (quotes, blanks, ".", ")").
LPSTR DriverEntry(LPSTR line, LPSTR tag)
{
    LPSTR comma = line;
    while (*comma && *comma != ',')
        comma++;
    int taglen = (int)(comma - line);
    lstrcpyn(tag, line, (taglen < 4 ? taglen : 4) + 1);

    LPSTR text = comma;
    if (*text == ',') {
        text++;
        while (*text && *text != '"')
            text++;
        if (*text == '"')
            text++;
    }
    int len = lstrlen(text);
    while (len > 0 && (unsigned char)text[len - 1] < '0')
        len--;
    text[len] = 0;
    return text;
}

// Reads the count and the entries of an open list file into TotMP2 and
// MP2Names; with withMenu, MP2Popup is made and gets one item per entry.
// At most MAX_DRIVERS entries are taken, and never more than the file holds
// up to its end or its first line without an end. The result is the count
// as the first line gives it, cut to 16 bits.
int16_t LoadDriverList(HFILE hf, BOOL withMenu)
{
    LONG size = _llseek(hf, 0, 2);
    _llseek(hf, 0, 0);
    BOOL more = ReadListLine(hf, scratch);
    int16_t listed = (int16_t)ListCount(scratch);
    int16_t count = listed;
    if (count < 0)
        count = 0;
    if (count > MAX_DRIVERS)
        count = MAX_DRIVERS;
    HMENU menu = 0;
    if (withMenu)
        menu = MP2Popup = CreateMenu();

    int16_t i = 0;
    while (i < count && more && !AtEndOfFile(hf, size)) {
        more = ReadListLine(hf, scratch);
        LPSTR text = DriverEntry(scratch, MP2Names[i]);
        if (menu)
            AppendMenu(menu, MF_STRING, (UINT)(IDM_DRIVER0 + i), text);
        i++;
    }
    TotMP2 = i;
    return listed;
}

// The list file's path: the module path up to its last backslash, then
// MAUD.LST. FALSE when that does not fit szDLLSetPathName.
static BOOL FindListFile(void)
{
    char module[128];
    GetModuleFileName(hInst, module, sizeof(module));
    int dir = lstrlen(module);
    while (dir > 0 && module[dir - 1] != '\\')
        dir--;
    if (dir + 8 >= (int)sizeof(szDLLSetPathName))
        return FALSE;
    lstrcpyn(szDLLSetPathName, module, dir + 1);
    lstrcat(szDLLSetPathName, "MAUD.LST");
    return TRUE;
}

// Reads MAUD.LST beside the program into the driver list and its pop-up
// MP2Popup; the result is the list's count (0 also when there is no list).
int16_t ReadDriverList(void)
{
    TotMP2 = 0;
    int16_t listed = 0;
    HFILE hf = FindListFile() ? _lopen(szDLLSetPathName, OF_READ) : HFILE_ERROR;
    if (hf != HFILE_ERROR) {
        listed = LoadDriverList(hf, TRUE);
        AppendMenu(MP2Popup, MF_SEPARATOR, 0, NULL);
        AppendMenu(MP2Popup, MF_STRING, IDM_CONFIGURE, "&Configure...");
        _lclose(hf);
    }
    MP2Choice = 0;
    return listed;
}

// Runs the configuration dialog of the chosen MPEG driver, loaded for the
// purpose and released afterwards; the library held for playing is not
// touched.
void ConfigureDriver(HWND hDlg)
{
    int need = lstrlen(prog_directory) + lstrlen(MP2Tag) + (int)sizeof("\\MSND_.DLL");
    HINSTANCE lib = 0;
    ConfigSound = NULL;
    if (need <= (int)sizeof(SMSDriver)) {
        FormatN(SMSDriver, sizeof(SMSDriver), "%s\\MSND_%s.DLL", (LPCSTR)prog_directory,
                (LPCSTR)MP2Tag);
        lib = LoadLibrary(SMSDriver);
        if (lib >= 32)
            ConfigSound = PROC_CAST(CONFIGPROC, GetProcAddress(lib, "CONFIGSOUND"));
    }
    if (ConfigSound != NULL) {
        ConfigSound(hDlg);
        FreeProcInstance(PROC_CAST(FARPROC, ConfigSound));
        ConfigSound = NULL;
    } else {
        ErrMsg(hDlg, "Driver has no Configuration Dialog!");
    }
    if (lib >= 32)
        FreeLibrary(lib);
}
