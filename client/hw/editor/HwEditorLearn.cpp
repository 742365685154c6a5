/*
 * Composes the texts and the popup of MIDI learn for one control and carries out the item chosen.
 * Nothing is stored here: the learn state lives in the processor's MidiLearn, and the caller owns
 * seenState and learnedAtMs. parameterOf() decides whether a control can be learned at all, and
 * the menu, its actions and the tooltip build on it. stateChanged() turns notifications into the
 * time stamp that banner() later compares with nowMs, so both need times from the same clock.
 */
#include "client/hw/editor/HwEditorLearn.h"

#include "client/hw/HwFloatParameter.h"
#include "client/hw/HwIds.h"
#include "client/hw/HwValueText.h"
#include "client/hw/HwProcessor.h"

#include <utility>

namespace quarnel::hw
{

namespace
{
    const juce::String viewPrefix { "view:" };

    juce::String nameOf (Processor& processor, const juce::String& paramId, int maximumLength)
    {
        if (auto* p = processor.getParameterTree().getParameter (paramId))
            return p->getName (maximumLength);

        // An id the tree does not know is shown as it is, so the banner still names something.
        return paramId;
    }
} // namespace

juce::RangedAudioParameter* EditorLearn::parameterOf (Processor& processor, const Control& control)
{
    // View bindings are sorted out first, so they are not looked up as parameters and get no learn
    // menu.
    if (control.param.isEmpty() || control.param.startsWith (viewPrefix))
        return nullptr;

    return processor.getParameterTree().getParameter (control.param);
}

juce::String EditorLearn::labelFor (Processor& processor, const Control& control)
{
    if (control.label.isNotEmpty())
        return control.label;

    if (auto* p = parameterOf (processor, control))
        return p->getName (64);

    return control.id;
}

juce::String EditorLearn::armedParam (const MidiLearn& learn)
{
    return learn.getState() == MidiLearn::listening ? learn.getArmedParamId() : juce::String();
}

juce::PopupMenu EditorLearn::learnMenu (Processor& processor, const Control& control)
{
    juce::PopupMenu menu;
    auto* parameter = parameterOf (processor, control);

    if (parameter == nullptr)
        return menu;

    const auto& learn = processor.getMidiLearn();
    const auto id = parameter->getParameterID();
    menu.addSectionHeader (labelFor (processor, control));

    // Only this control's own parameter turns the item into a cancel. While another one is
    // listening, the menu still offers to learn, and choosing that arms this parameter instead.
    if (armedParam (learn) == id)
        menu.addItem (cancelId, "Cancel MIDI Learn");
    else
        menu.addItem (learnId, "MIDI Learn");

    int cc = -1, channel = -1;

    // cc and channel are filled in by the call and used only when it reports a mapping. Without
    // one the item stays as a disabled line, so forgetId cannot be picked.
    if (learn.getMappingFor (id, cc, channel))
        menu.addItem (forgetId, "Forget CC " + juce::String (cc) + " (channel " + juce::String (channel) + ")");
    else
        menu.addItem (forgetId, "No MIDI controller mapped", false, false);

    menu.addSeparator();
    menu.addItem (clearAllId, "Clear all MIDI mappings", learn.hasMappings(), false);
    return menu;
}

void EditorLearn::choose (Processor& processor, const Control& control, int itemId)
{
    auto& learn = processor.getMidiLearn();
    auto* parameter = parameterOf (processor, control);

    // Cancel and clear all work without a parameter, since they concern MIDI learn as a whole. A
    // dismissed JUCE popup yields 0, which ends in the default case and changes nothing.
    switch (itemId)
    {
        case learnId:
            if (parameter != nullptr)
                learn.armFor (parameter->getParameterID());
            break;
        case cancelId:
            learn.cancel();
            break;
        case forgetId:
            if (parameter != nullptr)
                learn.removeMapping (parameter->getParameterID());
            break;
        case clearAllId:
            learn.clearAllMappings();
            break;
        default:
            break;
    }
}

juce::String EditorLearn::tooltip (Processor& processor, const Control& control)
{
    const auto label = labelFor (processor, control);

    if (control.param.startsWith (viewPrefix))
    {
        const auto property = control.param.substring (viewPrefix.length());
        // JUCE identifiers must not be empty, so a bare "view:" reads the property "_" instead. A
        // property that was not set counts as state 0.
        const int v = (int) processor.getViewProperty (juce::Identifier (property.isEmpty() ? juce::String ("_") : property), 0);

        // The value indexes the state labels: with "Off" and "On", 1 adds ": On", while 2 has no
        // label and leaves the plain label.
        if (v >= 0 && v < control.stateLabels.size())
            return label + ": " + control.stateLabels[v];

        return label;
    }

    auto* parameter = parameterOf (processor, control);

    if (parameter == nullptr)
        return label;

    // Bypass reads the other way round: a value of 0.5 or more means the unit is out, shown as
    // "Off (bypassed)". It returns here so that the general value text is not used for it.
    if (parameter->getParameterID() == bypassId)
        return label + ": " + (parameter->getValue() >= 0.5f ? "Off (bypassed)" : "On")
               + "\nSwitches the unit in and out.";

    auto text = label + ": " + valueText (*parameter);

    // Without a spec the tooltip ends after label and value.
    if (const auto* spec = processor.paramSpec (parameter->getParameterID()))
    {
        if (spec->description.isNotEmpty())
            text << "\n"
                 << spec->description;

        // A choice lists its options, as in "Slow / Fast."; a continuous parameter shows its range
        // and default. Other kinds add no line.
        if (spec->kind == ParamSpec::choice)
            text << "\n"
                 << spec->choices.joinIntoString (" / ") << ".";
        else if (spec->kind == ParamSpec::continuous)
            text << "\n"
                 << formatValue (*spec, spec->minimum)
                 << " " << juce::String::charToString ((juce::juce_wchar) 0x2013) << " "
                 << formatValue (*spec, spec->maximum) << ". Double-click for "
                 << formatValue (*spec, spec->defaultValue) << ".";
    }

    return text;
}

juce::String EditorLearn::banner (Processor& processor, double nowMs, double learnedAtMs)
{
    const auto& learn = processor.getMidiLearn();
    const auto armed = armedParam (learn);

    // The order sets the priority: a listening parameter hides the last result, and the general
    // learn mode prompt appears only when neither applies.
    if (armed.isNotEmpty())
        return "Move a MIDI controller for " + nameOf (processor, armed, 32).toUpperCase();

    // The state alone is not enough, as it stays learned; the time ends the message. A learn
    // stamped 10000 shows up to 12499 and is gone at 12500. A stamp of 0 means there is none yet.
    if (learn.getState() == MidiLearn::learned && learnedAtMs > 0.0 && nowMs - learnedAtMs < bannerMs)
        return nameOf (processor, learn.getLastLearnedParamId(), 32).toUpperCase()
               + juce::String::fromUTF8 (" \xe2\x86\x90 CC ") + juce::String (learn.getLearnedCc())
               + " (channel " + juce::String (learn.getLearnedChannel()) + ")";

    if (learn.isLearnMode())
        return "MIDI Learn: click a control, then move a controller";

    return {};
}

double EditorLearn::stateChanged (MidiLearn& learn, MidiLearn::State& seenState, double nowMs, double learnedAtMs)
{
    // seenState is updated before cancel() can notify again. Written afterwards, it could
    // overwrite the newer state recorded by that nested notification.
    const auto before = std::exchange (seenState, learn.getState());

    // With a parameter armed or learn mode on, the heard controller still has a use, so the learn
    // goes on.
    if (learn.getState() == MidiLearn::heard && learn.getArmedParamId().isEmpty() && ! learn.isLearnMode())
    {
        learn.cancel(); // notifies again, with idle
        return learnedAtMs;
    }

    // After a learn at 10000, a further notification at 11000 returns 10000 again, so removing a
    // mapping does not bring the banner back or prolong it.
    if (learn.getState() == MidiLearn::learned && before != MidiLearn::learned)
        return nowMs;

    return learnedAtMs;
}

} // namespace quarnel::hw
