// The recorder's program state, with its initial values.
#include "vrec.h"

// Holds the take's state and settings that the deck, menu and capture code share; variables
// without initializers start at zero.
uint8_t Recording;
char RecFile[PATH_SIZE];
uint8_t NameChosen;
uint8_t ReplaceConfirmed;
uint8_t TakeSaved;
DWORD RecFrames;
WORD RecPeak;
WORD MeterShown;

WORD RecRate = 44100;
int16_t RecChannels = 2;
// Left unchanged while RecMpeg is set, though such takes record at 16 bits.
int16_t RecBits = 16;
uint8_t RecMpeg;
char CaptureDevice[80];

char scratch[80];

HINSTANCE hInst;
HWND hRecDlg;
int16_t gCmdShow;
HBITMAP hbmRecord, hbmGRecord, hbmUpStop, hbmUpGStop, hbmLevelOn, hbmLevelOff;
// 18 characters and the NUL fill the 19 bytes exactly.
const char szAppCaption[19] = "VornSound Recorder";
