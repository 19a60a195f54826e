// CONFIGSOUND: the driver's own dialog "CONFIG" from its own resources.
// It edits the settings of settings.h and writes them on OK.
#pragma once

#include <windows.h>

// Control IDs of the "CONFIG" dialog in every driver's resource script.
#define IDC_OUTPUT 101   /* combo box: default, the SDL devices, Silent, WAV file */
#define IDC_WAVPATH 102  /* edit: the WAV file of the "WAV file" output */
#define IDC_BUFFER 103   /* edit: buffer length in ms */
#define IDC_FOLDER 104   /* edit: the converter's folder (converter only) */
#define IDC_NOTE 105     /* static: what is wrong with the chosen device, if anything */

#ifdef __cplusplus
namespace msnd {

void configSound(HWND owner);

}  // namespace msnd
#endif
