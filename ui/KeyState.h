#pragma once

#include <QtCore/QtGlobal>

// Which of the left and right Shift and Ctrl keys are held. Qt reports only "Shift" and
// "Ctrl"; the side comes from the native key codes where the platform gives them. The
// program installs the tracker once at start; tests set the state directly.

enum TSideKey : int {
    vkLShift = 0xA0, // the Windows virtual-key numbers, as stored and traced elsewhere
    vkRShift = 0xA1,
    vkLControl = 0xA2,
    vkRControl = 0xA3,
};

bool IsSideKeyDown(TSideKey key);
void SetSideKeyDown(TSideKey key, bool down);
// All keys up.
void ResetSideKeys();

// Watches the key events of the whole application and keeps the state above. Calling it
// again does nothing. Needs the application object.
void InstallKeyStateTracker();

// The side key a native key code stands for (X11 keysyms Shift_L 0xffe1, Shift_R 0xffe2,
// Control_L 0xffe3, Control_R 0xffe4); 0 for any other code.
int SideKeyFromNativeKey(quint32 nativeVirtualKey);
