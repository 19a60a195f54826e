// The program's main(): the layer starts, then calls the program's WINMAIN.
#include <windows.h>

#include "core/resources.h"
#include "entry/startup.h"

extern "C" int16_t PASCAL WINMAIN(HINSTANCE, HINSTANCE, LPSTR, int16_t);

int main(int argc, char** argv)
{
    return Win16Start(argc, argv, WINMAIN, Win16ModuleResources());
}
