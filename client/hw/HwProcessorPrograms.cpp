/*
 * Loads presets as host programs, steps through them and names the one in use. Two members say
 * which that is: currentProgram and userPresetName, where a non-empty name takes precedence for
 * display, tag and stepping. Stepping ends in setCurrentProgram, which hands the values to
 * applyPreset. On the message thread a waiting session is applied first; on another thread the
 * name change is left in pendingSession instead.
 */
#include "client/hw/HwProcessor.h"

#include "client/hw/HwNumberText.h"

#include <cmath>

namespace quarnel::hw
{

namespace
{
    const juce::String userTagPrefix { "user:" };
    const juce::String programTagPrefix { "program:" };

    // Keeps what follows the last separator: "Keys / Soft" splits at 4 and gives "Soft".
    juce::String shownName (const juce::String& presetName)
    {
        const int split = presetName.lastIndexOf (" / ");
        return split >= 0 ? presetName.substring (split + 3) : presetName;
    }
} // namespace

int Processor::getNumPrograms()
{
    return std::max (1, (int) spec.presets.size());
}

const juce::String Processor::getProgramName (int index)
{
    if (index >= 0 && index < (int) spec.presets.size())
        return spec.presets[(size_t) index].name;

    return "Init";
}

void Processor::setCurrentProgram (int index)
{
    if (index < 0 || index >= (int) spec.presets.size())
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool elsewhere = mm != nullptr && ! mm->isThisTheMessageThread();

    if (! elsewhere)
    {
        applyPendingSession();

        if (mm != nullptr)
            undoHistory.checkpoint();
    }

    const SuppressUndo quiet (undoHistory);
    currentProgram = index;

    if (elsewhere)
    {
        // A host on another thread: the values are written now, the user preset
        // name is cleared on the message thread, which alone writes it.
        {
            const juce::ScopedLock lock (sessionLock);

            // A restore already waiting keeps its view and compare data; only its program and name
            // are replaced.
            if (! pendingSession.has_value())
                pendingSession.emplace();

            pendingSession->program = index;
            pendingSession->userPreset.clear();
            sessionWaiting = true;
        }

        sessionUpdater.triggerAsyncUpdate();
    }
    else
    {
        const juce::ScopedLock lock (sessionLock);
        userPresetName.clear();
    }

    applyPreset (spec.presets[(size_t) index]);
}

void Processor::applyPreset (const Preset& preset)
{
    // A parameter the preset does not list goes to its default, so the result does not depend on
    // what was loaded before. If an ID is listed twice, the last entry counts.
    for (size_t i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        const auto& id = spec.params[(size_t) valueSlots[i]].id;
        float target = p->getDefaultValue();

        for (const auto& entry : preset.values)
            if (entry.first == id)
                target = p->convertTo0to1 (entry.second);

        if (std::abs (p->getValue() - target) > 1.0e-7f)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (target);
            p->endChangeGesture();
        }
    }
}

void Processor::stepPreset (int delta)
{
    if (delta == 0 || programOrder.empty())
        return;

    applyPendingSession();

    const int n = (int) programOrder.size();
    int position = -1;

    for (int i = 0; i < n; ++i)
    {
        if (programOrder[(size_t) i] == currentProgram.load())
        {
            position = i;
            break;
        }
    }

    int target = 0;

    // A user preset has no place in programOrder, so stepping enters at the first or last program.
    // Otherwise it wraps: with n = 5, position 0 and delta -1, -1 % 5 is -1, and adding 5 gives 4,
    // the last.
    if (userPresetName.isNotEmpty() || position < 0)
        target = delta > 0 ? 0 : n - 1;
    else
        target = ((position + delta) % n + n) % n;

    setCurrentProgram (programOrder[(size_t) target]);
}

juce::String Processor::presetDisplayName() const
{
    if (userPresetName.isNotEmpty())
        return userPresetName;

    const int program = currentProgram.load();

    if (program >= 0 && program < (int) spec.presets.size())
        return shownName (spec.presets[(size_t) program].name);

    return "Init";
}

void Processor::resetToDefaults()
{
    applyPendingSession();
    undoHistory.checkpoint();
    const SuppressUndo quiet (undoHistory);
    currentProgram = 0;

    {
        const juce::ScopedLock lock (sessionLock);
        userPresetName.clear();
    }

    // With no values listed, applyPreset takes each parameter in params to its default.
    applyPreset (Preset { "Init", {} });
}

juce::String Processor::presetTag() const
{
    if (userPresetName.isNotEmpty())
        return userTagPrefix + userPresetName;

    return programTagPrefix + juce::String (currentProgram.load());
}

// Sets only the name or the number, not the parameter values. "program:3" selects 3 when there are
// at least four programs; text that is not a number, or an index out of range, gives 0. A tag with
// neither prefix changes nothing.
void Processor::applyPresetTag (const juce::String& tag)
{
    if (tag.startsWith (userTagPrefix))
    {
        const juce::ScopedLock lock (sessionLock);
        userPresetName = tag.substring (userTagPrefix.length());
        return;
    }

    if (tag.startsWith (programTagPrefix))
    {
        {
            const juce::ScopedLock lock (sessionLock);
            userPresetName.clear();
        }

        const int index = NumberText::intOf (tag.substring (programTagPrefix.length())).value_or (0);
        currentProgram = (index >= 0 && index < getNumPrograms()) ? index : 0;
    }
}

} // namespace quarnel::hw
