/*
 * recres.h - the control and command ids of the recorder, shared by its
 * resource script (vrec.rc) and the program. The script's compiler reads
 * only these #define lines.
 */
#ifndef VREC_RECRES_H
#define VREC_RECRES_H

/* controls of the window */
#define IDC_RECORD 601
#define IDC_RECSTOP 606
#define IDC_RECTIME 616
#define IDC_LEVEL 620
#define IDC_FILENAME 630
#define IDC_FOLDER 631

/* commands of the menu */
#define IDM_SAVEAS 1100
#define IDM_RECEXIT 1110
#define IDM_RATE11 2100
#define IDM_RATE22 2101
#define IDM_RATE44 2102
#define IDM_MONO 2200
#define IDM_STEREO 2201
#define IDM_8BIT 2300
#define IDM_16BIT 2301
#define IDM_MPEG 2400

/* the private message: busy? answered with the recorded file's address */
#define WM_RECORDERQUERY 2024

#endif
