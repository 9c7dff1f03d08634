#pragma once
// <windows.h> as every Windows file of the program includes it: min and
// max stay the standard ones, and the rarely used parts stay out.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
