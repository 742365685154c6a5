#pragma once

#include <cstdint>
#include <vector>

// The X server seen directly, past the toolkit: what is on the screen and a
// pointer driven through the XTest extension, as a user would. Plain C++ on
// purpose: Xlib's macros and JUCE's headers do not mix.
namespace qn_xscreen
{
/** ARGB pixels of a screen area, row by row; empty when the area cannot be read. */
std::vector<std::uint32_t> grab (int x, int y, int width, int height);

void moveTo (int x, int y);
void press (int button);
void release (int button);

/** Returns once the X server has handled everything sent so far, the events it made
    for other clients included. */
void sync();

/** One step of the mouse wheel, away from the user (up) or towards them. */
void wheel (bool up);

/** A key pressed and released, named as X names its keysyms ("Escape", "a"). */
void key (const char* keysymName);

/** Mapped windows directly under the root window: the desktop's top-level windows,
    whichever process or toolkit made them. */
int mappedTopLevelWindows();

/** A mapped top-level window: its id and where it is on the screen. */
struct WindowArea
{
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

/** The mapped windows directly under the root window, bottom first. */
std::vector<WindowArea> mappedTopLevelAreas();

/** The windows `levels` levels below the given one (1: its children), as the X
    server has them now, whichever client made them. */
std::vector<unsigned long> windowsBelow (unsigned long window, int levels);

/** A window's size (and position in its parent), as the X server has it now; all 0
    when it cannot be read. */
WindowArea areaOf (unsigned long window);

/** This file's own connection to the X server. */
const void* connection();

/** The screen's width and height in pixels. */
void screenSize (int& width, int& height);

/** Whether the XTest extension is there. */
bool available();
} // namespace qn_xscreen
