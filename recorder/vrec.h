/*
 * vrec.h - the program state of the recorder and the routines its modules
 * share. Every variable lives once, for the whole run, with the width its
 * behaviour depends on.
 */
#ifndef VREC_VREC_H
#define VREC_VREC_H

#include <windows.h>
#include <mmsystem.h>

#include "progs.h"  /* prog_directory, szIniFilePath, ErrMsg, FormatN */
#include "recres.h" /* control and command ids */

#define TIMER_TICK 1
#define TICK_MS 30
#define PATH_SIZE 128

/* the deck */
extern uint8_t Recording;       /* 0 idle, 1 recording */
extern char RecFile[PATH_SIZE]; /* the file recorded to, a DOS path */
extern uint8_t NameChosen;      /* RecFile came from Save As, not the next free name */
extern uint8_t ReplaceConfirmed; /* Save As has asked whether to replace RecFile */
extern uint8_t TakeSaved;       /* RecFile is the take just saved, shown until the next Record */
extern DWORD RecFrames;         /* frames in the file so far */
extern WORD RecPeak;            /* peak of the last tick, 0 to 32767 */
extern WORD MeterShown;         /* the bar's width as last drawn, in pixels */

/* settings (VREC.ini) */
extern WORD RecRate;            /* 11025, 22050 or 44100 */
extern int16_t RecChannels;     /* 1 or 2 */
extern int16_t RecBits;         /* 8 or 16 */
extern uint8_t RecMpeg;         /* 1: MPEG Layer II into an .MP2 file */
extern char CaptureDevice[80];  /* empty: the default capture device */

/* buffers */
extern char scratch[80];

/* window and resources */
extern HINSTANCE hInst;
extern HWND hRecDlg;
extern int16_t gCmdShow;
extern HBITMAP hbmRecord, hbmGRecord, hbmUpStop, hbmUpGStop, hbmLevelOn, hbmLevelOff;
extern const char szAppCaption[19];

/* app: entry and settings */
extern "C" WINAPI_EXPORT int16_t PASCAL WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                LPSTR lpCmdLine, int16_t nCmdShow);
void ReadSettings(void);
void WriteSettings(void);

/* window */
extern "C" WINAPI_EXPORT BOOL CALLBACK RECPROC(HWND hDlg, UINT message, WPARAM wParam,
                                               LPARAM lParam);
void InvalidateButtons(HWND hDlg);
void ShowFileName(HWND hDlg);
void ShowElapsed(HWND hDlg);
void OnAudioCommand(HWND hDlg, WPARAM id);
void SetAudioChecks(HWND hDlg);

/* the deck: record, stop, the tick, message 2024 */
void StartRecording(HWND hDlg);
void StopRecording(HWND hDlg);
void OnRecTimer(HWND hDlg);
void AnswerPlayerQuery(LPARAM lParam);
BOOL PlayerBusy(HWND hDlg);

/* the file's name */
void NextFreeName(void);
void FitExtension(void);
void LeaveSavedTake(HWND hDlg);
void SaveAsDialog(HWND hDlg);

/* sound input: a capture device, or silence on the virtual clock */
int16_t CaptureOpen(HWND hDlg, WORD rate, int16_t channels, int16_t bits);
DWORD CaptureRead(void* buf, DWORD maxFrames);
DWORD CaptureDueFrames(void);
void CaptureWait(DWORD ms);
BOOL CaptureLost(void);
void CaptureClose(void);
void CaptureShutdown(void);

/* the sound server's record stream under the sound input */
int16_t PulseOpen(LPCSTR device, WORD rate, int16_t channels, int16_t bits);
DWORD PulseRead(void* buf, DWORD maxBytes);
void PulseWait(DWORD ms);
BOOL PulseLost(void);
void PulseClose(void);

/* the target file: WAV or MP2 */
int16_t TargetOpen(HWND hDlg);
int16_t TargetWrite(const void* data, DWORD frames);
int16_t TargetCheckpoint(void);
int16_t TargetClose(void);
LPCSTR TargetProblem(void);

/* WAV and MP2 writers under the target file */
int16_t WavStart(HFILE hf, WORD rate, int16_t channels, int16_t bits);
int16_t WavHeader(HFILE hf, DWORD dataBytes);
int16_t Mp2Start(WORD rate, int16_t channels);
int16_t Mp2Encode(HFILE hf, const int16_t* pcm, DWORD frames);
int16_t Mp2Finish(HFILE hf);
int16_t CheckedWrite(HFILE hf, const void* buf, DWORD size);

#endif
