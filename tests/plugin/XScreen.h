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

/** One step of the mouse wheel, away from the user (up) or towards them. */
void wheel (bool up);

/** Mapped windows directly under the root window: the desktop's top-level windows,
    whichever process or toolkit made them. */
int mappedTopLevelWindows();

/** Whether the XTest extension is there. */
bool available();
} // namespace qn_xscreen
