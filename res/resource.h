/*
 * resource.h - the control and command ids of the player, shared by its
 * resource script (maudio.rc) and the program. The script's compiler reads
 * only these #define lines.
 */
#ifndef MAUDIO_RESOURCE_H
#define MAUDIO_RESOURCE_H

/* controls of the window */
#define IDC_PLAY 501
#define IDC_STOP 506
#define IDC_TIME 516
#define IDC_POS 520

/* commands: those of the script's menu, the Audio items the program adds
   at run time, and Open with a path (IDM_OPENPATH), posted or sent by
   another program */
#define IDM_HELP 550
#define IDM_OPEN 1000
#define IDM_OPENPATH 1005
#define IDM_EXIT 1010
#define IDM_REPEAT 1020
#define IDM_QUAL0 2000
#define IDM_QUAL10 2010
#define IDM_QUAL20 2020
#define IDM_BITS8 3000
#define IDM_BITS16 3010
#define IDM_BUFDISK 4100
#define IDM_BUFMEM 4110
#define IDM_DRIVER0 4300
#define IDM_DRIVERLAST 4399
#define IDM_PRELOAD 4400
#define IDM_CONFIGURE 4500

/* the private message: busy? answered with the playing file's address */
#define WM_RECORDERQUERY 2024

#endif
