#pragma once

#include "client/hw/HwTaps.h"

namespace quarnel::hw
{

/** What the editor's tick hands to the faceplate and the displays. It points into
    storage the editor owns and is valid only during the call it is passed to. */
struct UiFeed
{
    const MeterFrame* frames = nullptr; // the meter frames drained in this tick, oldest first
    int count = 0;                      // number of frames
    double sampleRate = 44100.0;        // the processor's rate, 44100 when not above 0
    float dt = 1.0f / 30.0f;            // seconds since the previous tick
    const float* inMid = nullptr;       // the three rolling sample windows, oldest sample first
    const float* outMid = nullptr;
    const float* outSide = nullptr;
    int windowLength = 0; // length of each window
    int newSamples = 0;   // samples that entered the windows in this tick
};

} // namespace quarnel::hw
