/*
 * Maps MIDI controllers to parameters and learns new pairs from what is played. On the audio side
 * processMidi reads the atomic table and passes values on through a FIFO; the timer, on the
 * message thread, drains it, sets or glides the parameters and takes a learn from listening to
 * heard. The mappings list is the master copy: an edit to it has to be followed by
 * rebuildAtomicTable and saveToState, or the audio thread and the saved state go on with the old
 * pairs.
 */
#include "client/hw/HwMidiLearn.h"

#include "client/hw/HwNumberText.h"

#include <cmath>
#include <optional>

namespace quarnel::hw
{

namespace
{
    const juce::Identifier mappingsType { "MIDI_MAPPINGS" };
    const juce::Identifier mapType { "MAP" };
    const juce::Identifier ccProperty { "cc" };
    const juce::Identifier channelProperty { "ch" };
    const juce::Identifier paramProperty { "param" };

    // One-pole approach with a time constant of 1.5 ticks: the float nearest 1 - e^(-2/3).
    constexpr float glideCoefficient = 0.48658288f;
    // Closer than this, a glide lands on its target instead of creeping towards it. A glide from 0
    // to 1 gets there on its 14th tick, about a quarter of a second at 60 Hz.
    constexpr float glideSnap = 1.0e-4f;

    // Controllers a learn never takes (a stored mapping to one of them still loads and
    // works): bank select (0 and 32), which hosts send with their program changes, and
    // the channel-mode messages 120 to 127 (all sound off, reset, all notes off, the mode
    // switches), which they send by themselves on stop, locate or panic.
    constexpr bool learnable (int cc) noexcept
    {
        return cc != 0 && cc != 32 && cc < 120;
    }

    // Channels count from 1 here and in the mappings, while the table's rows count from 0, hence
    // the channel - 1 at each index.
    bool validController (int cc, int channel) noexcept
    {
        return cc >= 0 && cc < MidiLearn::numControllers && channel >= 1 && channel <= MidiLearn::numChannels;
    }
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessorValueTreeState& tree) : parameterTree (tree)
{
    for (auto& row : table)
        for (auto& entry : row)
            entry.store (nullptr);

    glides.reserve (64);
}

MidiLearn::~MidiLearn()
{
    stopTimer();
}

// The hook can run twice within one tick, since the timer calls it and then completeLearn calls it
// again. The lock is kept by address, so it must outlive its use here.
void MidiLearn::attachToSession (std::function<void()> beforeUseToCall, juce::CriticalSection& lock)
{
    beforeUse = std::move (beforeUseToCall);
    stateLock = &lock;
}

void MidiLearn::processMidi (const juce::MidiBuffer& midi) noexcept
{
    if (midi.isEmpty())
        return;

    // Loaded once, so all events of a block are handled in the same state.
    const State current = audioState.load();

    if (current == listening)
    {
        // The message thread does not touch firstValues; it raises learnRun, and the wipe happens
        // here. Without it a new learn would compare against values heard in an earlier one.
        if (const auto run = learnRun.load (std::memory_order_acquire); run != firstValuesRun)
        {
            for (auto& row : firstValues)
                row.fill (-1);

            firstValuesRun = run;
        }
    }

    for (const auto event : midi)
    {
        // Only controller messages pass, status bytes 0xB0 to 0xBF; 0xB2 is channel 3.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const int channel = (event.data[0] & 0x0f) + 1;
        const int cc = event.data[1] & 0x7f;
        const int value = event.data[2] & 0x7f;

        if (current == listening)
        {
            if (! learnable (cc))
                continue;

            // A host sends a controller by itself at one value (sustain off on every
            // channel when the transport moves, say), and again at the same value on
            // the next move; a person moving a controller sends a run of values. So a
            // controller is taken on its first value that differs from the first heard.
            auto& first = firstValues[(size_t) (channel - 1)][(size_t) cc];

            if (first < 0)
                first = (std::int8_t) value;

            // Values 64, 64, 65 stop here twice and get through at 65.
            if (first == value)
                continue;

            // The first controller to qualify is kept until the flag is cleared. The flag is
            // stored last, with release, so the timer finds the number and channel already in
            // place.
            if (! heardFlag.load (std::memory_order_acquire))
            {
                heardCc.store (cc, std::memory_order_relaxed);
                heardChannel.store (channel, std::memory_order_relaxed);
                heardFlag.store (true, std::memory_order_release);
            }

            // While listening, controllers move no parameters, not even those already mapped.
            continue;
        }

        if (auto* parameter = table[(size_t) (channel - 1)][(size_t) cc].load (std::memory_order_acquire))
            pushValue (parameter, (float) value / 127.0f);
    }
}

void MidiLearn::pushValue (juce::RangedAudioParameter* parameter, float value) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    valueFifo.prepareToWrite (1, start1, size1, start2, size2);

    // A full FIFO drops the value, since the audio thread must not wait for the timer.
    if (size1 + size2 < 1)
        return;

    pendingValues[(size_t) (size1 > 0 ? start1 : start2)] = { parameter, value };
    valueFifo.finishedWrite (1);
}

void MidiLearn::timerCallback()
{
    if (beforeUse)
        beforeUse();

    applyPendingValues();
    // Runs after the queue is drained, so a new target already moves its parameter on this tick.
    stepGlides();

    if (state == listening && heardFlag.load (std::memory_order_acquire))
    {
        learnedCc = heardCc.load (std::memory_order_relaxed);
        learnedChannel = heardChannel.load (std::memory_order_relaxed);
        heardFlag.store (false);
        setState (heard);

        // A learn begun by armFor finishes here; one begun by startLearn stays in heard until
        // completeLearn is called with a parameter.
        if (armedParamId.isNotEmpty())
            completeLearn (armedParamId);
    }

    updateTimer();
}

void MidiLearn::updateTimer()
{
    // The audio thread does not start the timer when it queues a value, so the timer has to run
    // for as long as any mapping exists.
    const bool needed = state == listening || ! mappings.empty() || ! glides.empty() || valueFifo.getNumReady() > 0;

    if (needed && ! isTimerRunning())
        startTimerHz (60);
    else if (! needed && isTimerRunning())
        stopTimer();
}

// A controller has only 128 values, so a parameter with fewer steps takes each value directly, and
// only finer ones need the gaps filled by a glide.
bool MidiLearn::shouldGlide (const juce::RangedAudioParameter& parameter)
{
    if (parameter.isDiscrete() || parameter.isBoolean() || parameter.getNumSteps() < 128)
        return false;

    const auto& range = parameter.getNormalisableRange();

    // A range of 12 with an interval of 0.1 has 120 steps and is set directly; with 0.05 it has
    // 240 and glides.
    if (range.interval > 0.0f && (range.end - range.start) / range.interval < 128.0f)
        return false;

    return true;
}

void MidiLearn::applyPendingValues()
{
    const int ready = valueFifo.getNumReady();

    if (ready <= 0)
        return;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    valueFifo.prepareToRead (ready, start1, size1, start2, size2);

    auto applyOne = [this] (const PendingValue& pending) {
        auto* parameter = pending.parameter;

        if (parameter == nullptr)
            return;

        if (shouldGlide (*parameter))
        {
            for (auto& glide : glides)
            {
                if (glide.parameter == parameter)
                {
                    // Only the target moves, so several values queued within one tick fold into
                    // the last.
                    glide.target = pending.value;
                    return;
                }
            }

            glides.push_back ({ parameter, pending.value });
            return;
        }

        glides.erase (std::remove_if (glides.begin(), glides.end(),
                                      [parameter] (const Glide& g) { return g.parameter == parameter; }),
                      glides.end());

        if (parameter->getValue() != pending.value)
            parameter->setValueNotifyingHost (pending.value);
    };

    for (int i = 0; i < size1; ++i)
        applyOne (pendingValues[(size_t) (start1 + i)]);

    for (int i = 0; i < size2; ++i)
        applyOne (pendingValues[(size_t) (start2 + i)]);

    // The slots are given back only after the last value is used, so the audio thread cannot write
    // over them during the loops.
    valueFifo.finishedRead (size1 + size2);
}

void MidiLearn::stepGlides()
{
    for (auto& glide : glides)
    {
        auto* parameter = glide.parameter;
        const float c = parameter->getValue();
        // Each step starts from the parameter's present value, whatever set it. Towards 1 from 0,
        // the first tick gives about 0.487 and the second about 0.736.
        float n = (glide.target - c) * glideCoefficient + c;

        if (std::abs (glide.target - n) < glideSnap)
            n = glide.target;

        bool finished = false;

        if (n != c)
        {
            parameter->setValueNotifyingHost (n);

            // The parameter can round a small step back to where it was. Repeating that step would
            // never get further, so the glide jumps to its target and ends.
            if (parameter->getValue() == c)
            {
                parameter->setValueNotifyingHost (glide.target);
                finished = true;
            }
            else
            {
                finished = n == glide.target;
            }
        }
        else
        {
            finished = n == glide.target;
        }

        // Only marked here and erased after the loop, because erasing now would upset the
        // iteration.
        if (finished)
            glide.parameter = nullptr;
    }

    glides.erase (std::remove_if (glides.begin(), glides.end(), [] (const Glide& g) { return g.parameter == nullptr; }),
                  glides.end());
}

// Writes both copies of the state: state for the message thread's own use and audioState for
// processMidi.
void MidiLearn::setState (State newState)
{
    state = newState;
    audioState.store (newState);
    updateTimer();
    notify();
}

void MidiLearn::notify()
{
    if (onChange)
        onChange();
}

void MidiLearn::armFor (const juce::String& paramId)
{
    if (beforeUse)
        beforeUse();

    // An empty or unknown id leaves a learn already under way as it was.
    if (paramId.isEmpty() || parameterTree.getParameter (paramId) == nullptr)
        return;

    armedParamId = paramId;
    // The run is raised and the old flag cleared before setState publishes listening, so the first
    // listening block sees the new run and wipes its first values.
    learnRun.fetch_add (1, std::memory_order_release);
    heardFlag.store (false);
    learnedCc = -1;
    learnedChannel = -1;
    setState (listening);
}

void MidiLearn::startLearn()
{
    if (beforeUse)
        beforeUse();

    armedParamId.clear();
    learnRun.fetch_add (1, std::memory_order_release);
    heardFlag.store (false);
    learnedCc = -1;
    learnedChannel = -1;
    setState (listening);
}

void MidiLearn::completeLearn (const juce::String& paramId)
{
    if (beforeUse)
        beforeUse();

    if (state != heard || learnedCc < 0 || paramId.isEmpty())
        return;

    const int cc = learnedCc, channel = learnedChannel;
    // Keeps the pairs one to one. If controller 7 drives A and 11 drives B on the same channel,
    // learning 7 for B removes both entries and leaves only 7 to B.
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const Mapping& m) { return (m.cc == cc && m.channel == channel) || m.paramId == paramId; }),
                    mappings.end());
    mappings.push_back ({ cc, channel, paramId });

    lastLearnedParamId = paramId;
    armedParamId.clear();
    rebuildAtomicTable();
    saveToState();
    setState (learned);
}

void MidiLearn::cancel()
{
    armedParamId.clear();
    heardFlag.store (false);
    setState (idle);
}

void MidiLearn::setLearnMode (bool shouldLearn)
{
    if (shouldLearn == learnMode)
        return;

    learnMode = shouldLearn;

    if (! shouldLearn && state != idle)
    {
        armedParamId.clear();
        heardFlag.store (false);
        // Set directly because setState would notify too; the single notify below covers both the
        // mode and the state.
        state = idle;
        audioState.store (idle);
        updateTimer();
    }

    notify();
}

// Returns false and leaves cc and channel untouched when the parameter has no mapping.
bool MidiLearn::getMappingFor (const juce::String& paramId, int& cc, int& channel) const
{
    if (beforeUse)
        beforeUse();

    for (const auto& m : mappings)
    {
        if (m.paramId == paramId)
        {
            cc = m.cc;
            channel = m.channel;
            return true;
        }
    }

    return false;
}

void MidiLearn::removeMapping (const juce::String& paramId)
{
    if (beforeUse)
        beforeUse();

    const auto before = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const Mapping& m) { return m.paramId == paramId; }),
                    mappings.end());

    // Nothing was removed, so the saved state is not rewritten and no listener is told.
    if (mappings.size() == before)
        return;

    rebuildAtomicTable();
    saveToState();
    notify();
}

void MidiLearn::clearAllMappings()
{
    if (beforeUse)
        beforeUse();

    mappings.clear();
    rebuildAtomicTable();
    saveToState();
    notify();
}

// Entries change one at a time without a lock, so the audio thread reads either null or a complete
// pointer.
void MidiLearn::rebuildAtomicTable()
{
    for (auto& row : table)
        for (auto& entry : row)
            entry.store (nullptr, std::memory_order_release);

    for (const auto& m : mappings)
    {
        if (! validController (m.cc, m.channel))
            continue;

        if (auto* parameter = parameterTree.getParameter (m.paramId))
            table[(size_t) (m.channel - 1)][(size_t) m.cc].store (parameter, std::memory_order_release);
    }

    updateTimer();
}

void MidiLearn::saveToState()
{
    // When a lock was attached it is held to the end of the function, so others holding it do not
    // meet the tree between the removal and the append.
    std::optional<juce::ScopedLock> lock;

    if (stateLock != nullptr)
        lock.emplace (*stateLock);

    auto& stateTree = parameterTree.state;
    auto old = stateTree.getChildWithName (mappingsType);

    // The old element goes first, so that one set remains. The null undo manager keeps these edits
    // out of any undo history.
    if (old.isValid())
        stateTree.removeChild (old, nullptr);

    juce::ValueTree stored (mappingsType);

    for (const auto& m : mappings)
    {
        juce::ValueTree map (mapType);
        map.setProperty (ccProperty, m.cc, nullptr);
        map.setProperty (channelProperty, m.channel, nullptr);
        map.setProperty (paramProperty, m.paramId, nullptr);
        stored.appendChild (map, nullptr);
    }

    stateTree.appendChild (stored, nullptr);
}

void MidiLearn::restoreFromState()
{
    mappings.clear();
    // A glide still running would pull a restored parameter towards its old target.
    glides.clear();

    // Without a stored element this is an invalid tree with no children, and the mappings end up
    // empty.
    const auto stored = parameterTree.state.getChildWithName (mappingsType);

    for (int i = 0; i < stored.getNumChildren(); ++i)
    {
        const auto child = stored.getChild (i);
        // A number that cannot be read becomes -1, which validController refuses, so a damaged
        // entry is skipped and the rest still load.
        const int cc = NumberText::intOf (child.getProperty (ccProperty)).value_or (-1);
        const int channel = NumberText::intOf (child.getProperty (channelProperty)).value_or (-1);
        const juce::String paramId = child.getProperty (paramProperty).toString();

        if (validController (cc, channel) && parameterTree.getParameter (paramId) != nullptr)
            mappings.push_back ({ cc, channel, paramId });
    }

    rebuildAtomicTable();
    notify();
}

} // namespace quarnel::hw
