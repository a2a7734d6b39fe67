#pragma once
// The global interface operations: each visits every screen of InterfaceList in order. The input task reaches
// them through its interface sink, the script functions IMenuRight and IMenuLeft call the last two.

#include <cstdint>

/// Sends "mouse_move" (x and y as fractions of the screen) to the group "interface" once, then moves every screen.
void InterfacesMouseMove(float x, float y);
void InterfacesMouseDown(int32_t button, float x, float y);
void InterfacesMouseUp(int32_t button, float x, float y);
void InterfacesEnterDown();
void InterfacesEnterUp();
/// The Up keys lead here, so screens receive "menu_down" for them.
void InterfacesSendMenuDown();
void InterfacesSendMenuUp();
void InterfacesSendMenuLeft();
void InterfacesSendMenuRight();
void InterfacesMenuRight();
void InterfacesMenuLeft();

/// Fills the input task's interface sink with these operations. Assigns; calling it again changes nothing.
void InstallInterface();
