#pragma once

#include "HwTestPorts.h"
#include "ProcessorTimers.h"

#include "client/hw/HwProcessor.h"

#include <memory>

namespace quarnel::hw::test
{

/** The small test unit with five categorised programs and a preset extension. */
inline UnitSpec makeStateSpec()
{
    std::shared_ptr<PortRecord> record;
    auto unit = makeRecordingSpec (record);
    record->logging = false;
    unit.info.presetExtension = ".tupreset";
    unit.info.formerNames.add ("TU-0");
    unit.presets = {
        Preset { "A", { { "gain", 0.1f } } },
        Preset { "Warm / One", { { "gain", 0.2f }, { "mode", 1.0f } } },
        Preset { "Bright / Two", { { "gain", 0.3f }, { "on", 0.0f } } },
        Preset { "Warm / Three", { { "gain", 0.4f }, { "nosuch", 1.0f } } },
        Preset { "B", { { "gain", 0.5f }, { "gain", 0.9f } } },
    };
    return unit;
}

/** A processor of the test unit whose own timers are stopped: the tests drive them. */
inline std::unique_ptr<Processor> makeStateProcessor (UnitSpec unit = makeStateSpec())
{
    auto p = std::make_unique<Processor> (std::move (unit));
    stopOwnTimers (*p);
    return p;
}

inline juce::MemoryBlock stateOf (Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state chunk in the host's wrapping around raw bytes, which need not be valid UTF-8. */
inline juce::MemoryBlock wrapChunkBytes (const std::string& bytes)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) bytes.size());
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return block;
}

/** The same around text. */
inline juce::MemoryBlock wrapChunk (const juce::String& text)
{
    return wrapChunkBytes (std::string (text.toRawUTF8()));
}

inline void drag (juce::AudioProcessorParameter* p, float value)
{
    p->beginChangeGesture();
    p->setValueNotifyingHost (value);
    p->endChangeGesture();
}

/** Counts gesture starts and ends, gestures still open and value changes of every
    parameter it listens to. */
struct ParameterSpy : juce::AudioProcessorParameter::Listener
{
    explicit ParameterSpy (juce::AudioProcessor& processor) : parameters (processor.getParameters())
    {
        for (auto* p : parameters)
            p->addListener (this);
    }

    ~ParameterSpy() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? gestures : ends) += 1;
        open += starting ? 1 : -1;
    }

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::atomic<int> changes { 0 }, gestures { 0 }, ends { 0 }, open { 0 };
};

} // namespace quarnel::hw::test
