#pragma once

#include "tests/client/hw/StateTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace quarnel::hw::test
{

/** A controls description over a background that does not exist (the faceplate draws
    its substitute panel): the knob "g" for "gain", a clip lamp and the power switch;
    "mode" and "on" go to the advanced strip. nameZone keeps a rack strip's ears on. */
inline juce::String editorControls (float wMm, float hMm, int artW, int artH, bool nameZone)
{
    const auto zone = nameZone ? juce::String (R"("brand_zones": [ { "id": "name", "was": "name block", "rect": [10, 10, 300, 100] } ],)")
                               : juce::String();
    return juce::String (R"({ "format": "qn.hw.controls/1",
        "image": { "width": )")
           + juce::String (artW) + R"(, "height": )" + juce::String (artH)
           + R"(, "scale": "2x", "files": { "background": "none.png" } },
        "panel_mm": [)"
           + juce::String (wMm) + ", " + juce::String (hMm) + "], " + zone + R"(
        "controls": [
          { "id": "g", "type": "knob", "param": "gain", "label": "GAIN", "centre": [400, 150], "radius": 60 },
          { "id": "clip", "type": "lamp", "source": "clip", "centre": [800, 150], "radius": 10 },
          { "id": "power", "type": "switch", "param": "bypass", "label": "POWER", "states": ["on", "off"],
            "centre": [900, 150], "bounds": [870, 120, 60, 60] } ] })";
}

/** The test unit in the product's shape: a rack strip whose name block keeps the ears
    on, with a stereo scope (which uses samples) in the display pane. */
inline UnitSpec editorSpec()
{
    auto spec = makeStateSpec();
    spec.info.description = "Test Processor";
    spec.info.version = "1.0.0";
    spec.face.controlsJson = editorControls (482.6f, 44.45f, 3200, 295, true);
    spec.face.displays = { DisplayKind::stereoScope };
    return spec;
}

/** Runs the processor's audio callback on a thread of its own while it lives. */
struct AudioThread
{
    explicit AudioThread (Processor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 256);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (! stop.load())
            {
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (0, i, 0.1f * std::sin ((float) i * 0.05f));

                buffer.copyFrom (1, 0, buffer, 0, 0, 256);
                processor.processBlock (buffer, midi);
                std::this_thread::yield();
            }
        });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    Processor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};

} // namespace quarnel::hw::test
