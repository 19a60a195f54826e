/*
 * maudio.h - the program state of the player and the routines its modules
 * share. Every variable lives once, for the whole run, with the width its
 * behaviour depends on (int16_t, uint8_t flags, fixed char arrays).
 */
#ifndef MAUDIO_MAUDIO_H
#define MAUDIO_MAUDIO_H

#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "driver/sounddrv.h"
#include "progs.h" /* prog_directory, szIniFilePath, ErrMsg, FormatN */

#include "resource.h" /* control and command ids */

#define TIMER_TICK 1
#define TIMER_DROP 2 /* a dropped file waits for the stop of the sound before it */
#define TICK_MS 30
#define MAX_DRIVERS 20
#define LINE_SIZE 80 /* the line buffer of ReadLine */

/* a procedure address as another procedure type (through the generic type) */
#define PROC_CAST(type, proc) ((type)(void (*)(void))(proc))

/* current file and play state */
extern char SndFile[128];
extern char FileTag[5];
extern uint8_t Playing; /* 0 idle, 1 playing, 2 stop requested */
extern uint8_t repeat;
extern uint8_t PLTSound;
extern HGLOBAL CSound;

/* position and timing */
extern int16_t iFrameCount;
extern int16_t iFrameNumber;
extern int16_t fStart;
extern int16_t fLeft;
extern DWORD TotMills;
extern DWORD* SoundMills;
extern DWORD* StartTime;

/* settings */
extern int16_t qual;
extern int16_t pbps;
extern uint8_t PLSound;
extern int16_t BufDisk;
extern char MP2Tag[5];
extern char STempRoot[80];

/* sound driver */
extern HINSTANCE LibHandle;
extern char LibName[80];
extern uint8_t MPDLL;
extern LOADSYNCPROC LoadSyncSound;
extern PLAYSYNCPROC PlaySyncSound;
extern SOUNDSTUFFPROC DoSoundStuff;
extern STOPPLAYPROC StopPlay;
extern SOUNDPOSPROC SoundPosition;
extern CONFIGPROC ConfigSound;
extern char SMSDriver[70];
extern char MP2Names[MAX_DRIVERS][5];
extern int16_t TotMP2;
extern int16_t MP2Choice;
extern HMENU MP2Popup;
extern char szDLLSetPathName[80];

/* paths and buffers */
extern char szHelpFilePath[80];
extern char FileDir[128];
extern char DefPlay[120];
extern char scratch[80];

/* window and resources */
extern HINSTANCE hInst;
extern HWND hMainDlg; /* the player window while it exists */
extern int16_t gCmdShow;
extern FARPROC lpDlgProc;
extern HICON MinIcon;
extern HBITMAP hbmUpNFwd, hbmUpStop, hbmUpGNFwd, hbmUpGStop;
extern const int16_t EdgeToCap[8];
extern HCURSOR hHourGlass;
extern HCURSOR hgocurs[20];
extern int16_t hgpoint;

/* fixed texts */
extern const char szAppCaption[18];
extern const char* const szShortTitle;
extern const char* const MP2Filter;

/* command-line flags */
extern uint8_t DoDef;
extern uint8_t hiding;
extern uint8_t nomenu;

/* the file-name dialog's remembered state */
extern int16_t NumInstances;
extern HGLOBAL HHFileStuff, HHRetFile, HHFileDir, HHInitType, HHPRet;
extern HGLOBAL *HFileStuff, *HRetFile, *HFileDir, *HInitType, *HPRet;

/* app: entry, command line, settings */
extern "C" WINAPI_EXPORT int16_t PASCAL WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                LPSTR lpCmdLine, int16_t nCmdShow);
int16_t Parse(LPCSTR line);
int16_t ProgramOption(LPCSTR line);
void ReadSettings(void);
void WriteSettings(void);

/* player window */
extern "C" WINAPI_EXPORT BOOL CALLBACK DLGPROC(HWND hDlg, UINT message, WPARAM wParam,
                                               LPARAM lParam);
void ClosePlayer(HWND hDlg);
void InvalidateButtons(HWND hDlg);
BOOL OpenSoundFile(HWND hDlg, WPARAM id, LPARAM lParam);
void StartPlayback(HWND hDlg);
int16_t SwitchSoundLib(void);
void RequestStop(void);
void OnTimer(HWND hDlg);
void OnHScroll(HWND hDlg, WPARAM code, LPARAM lParam);
void AnswerRecorderQuery(LPARAM lParam);
void OnDropFiles(HWND hDlg, HDROP hDrop);
void OnDropTimer(HWND hDlg);
void OnAudioCommand(HWND hDlg, WPARAM id);
void AttachDriverMenu(HWND hDlg);
void ChooseDriver(HWND hDlg, WPARAM id);
void SetFramePoint(HWND hDlg, DWORD fnumber);

/* drivers */
int16_t NewSoundLib(void);
int16_t FileType(LPCSTR infile);
void ReadLine(HFILE hf, LPSTR dest);
LPSTR DriverEntry(LPSTR line, LPSTR tag);
int16_t LoadDriverList(HFILE hf, BOOL withMenu);
int16_t ReadDriverList(void);
void ConfigureDriver(HWND hDlg);

/* utilities */
void QuadMul(DWORD a, DWORD b, DWORD* h, DWORD* l);
DWORD QuadDiv(DWORD ha, DWORD la, DWORD hb, DWORD lb);
void QuadLShift(DWORD* a1, DWORD* a2);
void QuadRShift(DWORD* a1, DWORD* a2);
void QuadSub(DWORD* a1, DWORD* a2, DWORD* b1, DWORD* b2);
int16_t QuadGT(DWORD a1, DWORD a2, DWORD b1, DWORD b2);

LPSTR GetDLGFileName(HWND hDlg, int16_t Instance, LPCSTR Filter, LPCSTR title, uint8_t LoadSave,
                     LPCSTR InitDir);

int16_t YesNo(HWND hWnd, LPCSTR prompt, LPCSTR title);
int16_t YesNoCancel(HWND hWnd, LPCSTR prompt, LPCSTR title);
void DiskFull(void);
int16_t ErrWrite(HMMIO hmmio, const char* buffer, DWORD size);
void ProcessThrough(void);
void StartMWait(void);
void EndMWait(void);
int16_t Comp4(const char* a, char c1, char c2, char c3, char c4);
HGLOBAL EGlobalAlloc(UINT type, DWORD size);
HGLOBAL EGlobalReAlloc(HGLOBAL inhand, DWORD size, UINT type);
extern "C" WINAPI_EXPORT BOOL CALLBACK TBDLG(HWND hDlg, UINT message, WPARAM wParam,
                                             LPARAM lParam);

#endif
