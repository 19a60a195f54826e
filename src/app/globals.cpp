// The program state: every variable with its initial value.
#include "app/maudio.h"

// Holds the state shared by the window, driver and settings code; whatever has no initialiser
// starts at zero, so the playback entry points are NULL until NewSoundLib fetches them.
char SndFile[128];
char FileTag[5];
uint8_t Playing;
uint8_t repeat;
uint8_t PLTSound;
HGLOBAL CSound;

int16_t iFrameCount = 32767;
int16_t iFrameNumber;
int16_t fStart;
int16_t fLeft;
DWORD TotMills;
DWORD* SoundMills;
DWORD* StartTime;

// Doubles as a menu offset: OnAudioCommand unchecks IDM_QUAL0 + qual, so 10 means the item
// IDM_QUAL0 + 10.
int16_t qual = 10;
int16_t pbps = 1;
uint8_t PLSound;
int16_t BufDisk;
char MP2Tag[5];
char STempRoot[80];

HINSTANCE LibHandle;
char LibName[80];
uint8_t MPDLL;
LOADSYNCPROC LoadSyncSound;
PLAYSYNCPROC PlaySyncSound;
SOUNDSTUFFPROC DoSoundStuff;
STOPPLAYPROC StopPlay;
SOUNDPOSPROC SoundPosition;
CONFIGPROC ConfigSound;
char SMSDriver[70];
// Four tag characters plus the terminator; LoadDriverList fills only the first TotMP2 rows.
char MP2Names[MAX_DRIVERS][5];
int16_t TotMP2;
int16_t MP2Choice;
HMENU MP2Popup;
char szDLLSetPathName[80];

char szHelpFilePath[80];
char FileDir[128];
char DefPlay[120];
// Must hold LINE_SIZE bytes for the list reader; NewSoundLib and LoadDriverList both overwrite it.
char scratch[80];

HINSTANCE hInst;
HWND hMainDlg;
int16_t gCmdShow;
FARPROC lpDlgProc;
HICON MinIcon;
HBITMAP hbmUpNFwd, hbmUpStop, hbmUpGNFwd, hbmUpGStop;
const int16_t EdgeToCap[8] = {HTBOTTOM, HTBOTTOMLEFT, HTBOTTOMRIGHT, HTLEFT,
                              HTRIGHT,  HTTOP,        HTTOPLEFT,     HTTOPRIGHT};
HCURSOR hHourGlass;
HCURSOR hgocurs[20];
int16_t hgpoint;

const char szAppCaption[18] = "VORN Audio Player";
const char* const szShortTitle = "MPEG Audio Playback";
const char* const MP2Filter = "MPEG Audio Files^*.MP2^WAV Audio Files^*.WAV^^";

uint8_t DoDef;
uint8_t hiding;
uint8_t nomenu;

int16_t NumInstances = -1;
HGLOBAL HHFileStuff, HHRetFile, HHFileDir, HHInitType, HHPRet;
HGLOBAL *HFileStuff, *HRetFile, *HFileDir, *HInitType, *HPRet;
