#include "client/hw/HwProcessor.h"

#include <atomic>

#if JUCE_WINDOWS
namespace juce
{
// Held by the message thread while a message's callback runs (juce_win32_Messaging.cpp,
// cmake/patches/juce_win32-message-callback-lock.patch).
CriticalSection& juce_getMessageCallbackLock() noexcept;
} // namespace juce
#endif

namespace quarnel::hw
{

namespace
{
    // Stands in for a unit whose description has no port factory: plays its input
    // unchanged, so that a faulty description never takes the host down.
    class PassThroughPort final : public Port
    {
    public:
        void prepare (double, int) override {}
        void reconfigure (double, int) override {}
        void apply (const float*) override {}
        void process (float*, float*, int) override {}
        void stop() override {}
        int latencySamples() const override { return 0; }
        void setReference (bool r) override { reference = r; }
        bool isReference() const override { return reference; }

    private:
        bool reference = false;
    };

    juce::Identifier stateType (const ProductInfo& info)
    {
        return info.codeName.isNotEmpty() ? juce::Identifier (info.codeName) : juce::Identifier ("Unit");
    }

    const juce::String categorySeparator { " / " };
} // namespace

Processor::Processor (UnitSpec unitSpec)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      spec (std::move (unitSpec)),
      parameterTree (*this, nullptr, stateType (spec.info), makeLayout (spec.params)),
      undoHistory (*this, 128),
      midiLearn (parameterTree),
      viewTree ("HW_VIEW"),
      latencyWatch (*this)
{
    latencyWatch.startTimerHz (10);

    // The port comes last, once every other member exists.
    jassert (spec.makePort != nullptr);

    if (spec.makePort)
        port = spec.makePort();

    if (port == nullptr)
    {
        jassertfalse;
        port = std::make_unique<PassThroughPort>();
    }

    for (size_t i = 0; i < spec.params.size(); ++i)
    {
        const auto& record = spec.params[i];
        jassert (ParamSpec::knownKind (record.kind));

        if (! ParamSpec::knownKind (record.kind))
            continue;

        if (auto* p = parameterTree.getParameter (record.id))
        {
            params.push_back (p);
            valueSlots.push_back ((int) i);
        }
    }

    bypassParam = parameterTree.getParameter (bypassId);
    jassert (bypassParam != nullptr);
    values.assign (spec.params.size(), 0.0f);
    programOrder = buildProgramOrder (spec.presets);

    reportLatency (port->latencySamples());
    pendingLatency.exchange (reportedLatency.load());

    // A restore a host made on another thread is taken over before the history or
    // MIDI learn acts on the message thread (a no-op anywhere else).
    undoHistory.attachToSession ([this] { applyPendingSession(); }, [this] { return sessionWaiting.load(); });
    midiLearn.attachToSession ([this] { applyPendingSession(); }, sessionLock);

    undoHistory.setLabelCallbacks ([this] { return presetTag(); },
                                   [this] (const juce::String& tag) { applyPresetTag (tag); });

    // Built: the timers may run.
    messageThreadHold.release();
}

Processor::~Processor()
{
    messageThreadHold.engage();
}

void Processor::MessageThreadHold::engage()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && ! mm->isThisTheMessageThread())
    {
#if JUCE_WINDOWS
        lock.emplace (juce::juce_getMessageCallbackLock());
#else
        lock.emplace();
#endif
    }
}

std::vector<int> Processor::buildProgramOrder (const std::vector<Preset>& presets)
{
    std::vector<int> order;
    juce::StringArray categories;
    std::vector<std::vector<int>> members;
    const int count = (int) presets.size();

    for (int t = 0; t < count; ++t)
    {
        const auto& name = presets[(size_t) t].name;
        const int split = name.indexOf (categorySeparator);
        const juce::String category = split >= 0 ? name.substring (0, split) : juce::String();

        if (category.isEmpty())
        {
            order.push_back (t);
            continue;
        }

        int index = -1;

        for (int c = 0; c < categories.size(); ++c)
            if (categories[c] == category)
                index = c;

        if (index < 0)
        {
            categories.add (category);
            members.emplace_back();
            index = categories.size() - 1;
        }

        members[(size_t) index].push_back (t);
    }

    for (const auto& list : members)
        order.insert (order.end(), list.begin(), list.end());

    return order;
}

const juce::String Processor::getName() const
{
    return spec.info.registeredName.isNotEmpty() ? spec.info.registeredName : spec.info.name;
}

juce::StringArray Processor::getAlternateDisplayNames() const
{
    // The short name with what the registered name adds to the full one (its edition).
    const auto& registered = spec.info.registeredName;
    const auto edition = registered.startsWith (spec.info.name) ? registered.substring (spec.info.name.length())
                                                                : juce::String();
    return { spec.info.shortName + edition };
}

double Processor::getTailLengthSeconds() const { return 0.0; }
bool Processor::acceptsMidi() const { return true; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* Processor::getBypassParameter() const
{
    return bypassParam;
}

namespace
{
    std::atomic<Processor::EditorFactory> editorFactory { nullptr };
}

void Processor::setEditorFactory (EditorFactory factory) noexcept { editorFactory.store (factory); }

// The editor lives in the library above the framework (client/hw/editor), which
// installs how it is made; without it the processor runs without one.
juce::AudioProcessorEditor* Processor::createEditor()
{
    const auto factory = editorFactory.load();
    return factory != nullptr ? factory (*this) : nullptr;
}
bool Processor::hasEditor() const { return true; }

int Processor::getCurrentProgram() { return currentProgram; }
void Processor::changeProgramName (int, const juce::String&) {}

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

const ParamSpec* Processor::paramSpec (const juce::String& id) const
{
    for (const auto& record : spec.params)
        if (record.id == id)
            return &record;

    return nullptr;
}

juce::RangedAudioParameter* Processor::parameter (const juce::String& id) const
{
    return parameterTree.getParameter (id);
}

int Processor::bypassIndex() const
{
    return getParameters().indexOf (bypassParam);
}

std::vector<float> Processor::currentValues() const
{
    std::vector<float> result (spec.params.size(), 0.0f);

    for (size_t i = 0; i < params.size(); ++i)
        result[(size_t) valueSlots[i]] = params[i]->getValue();

    return result;
}

bool Processor::isBypassed() const
{
    return bypassParam != nullptr && bypassParam->getValue() >= 0.5f;
}

void Processor::reportLatency (int samples)
{
    setLatencySamples (samples);
    reportedLatency.store (getLatencySamples());
}

void Processor::LatencyWatch::timerCallback()
{
    // reportedLatency always holds what the host was last told (the base's plain
    // latency field, which a host's preparation writes on its own thread).
    const int pending = owner.pendingLatency.load();

    if (pending != owner.reportedLatency.load())
        owner.reportLatency (pending);
}

} // namespace quarnel::hw
