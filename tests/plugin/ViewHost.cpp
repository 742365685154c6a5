#include "ViewHost.h"
#include "XScreen.h"
#include "../support/vst3host/Vst3DirectHost.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <juce_events/juce_events.h>

#include <algorithm>
#include <list>
#include <map>

#ifndef QN_PLUGIN_BUNDLE
 #error "QN_PLUGIN_BUNDLE must name the built .vst3 bundle"
#endif

namespace quarnel::test
{
using namespace Steinberg;

namespace
{
/** The host's window: black where the view does not cover it, as hosts paint theirs. */
class Window : public juce::Component
{
public:
    Window() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

juce::Rectangle<int> toRect (const ViewRect& r) { return { 0, 0, r.getWidth(), r.getHeight() }; }
ViewRect toViewRect (juce::Rectangle<int> r) { return { 0, 0, r.getWidth(), r.getHeight() }; }
} // namespace

//==============================================================================
struct ViewHost::Impl : public IPlugFrame,
                        public Linux::IRunLoop,
                        private juce::Timer
{
    explicit Impl (Policy p) : policy (p) {}

    ~Impl() override
    {
        stopTimer();

        if (view != nullptr)
        {
            if (attached)
                view->removed();

            view->setFrame (nullptr);
            view->release();
        }

        // The plug-in goes before the host's run loop and window, as a host closes it.
        plugin.reset();

        for (auto& [fd, callback] : fdHandlers)
            juce::LinuxEventLoop::unregisterFdCallback (fd);

        timers.clear();
        window.reset();
    }

    // FUnknown, for both interfaces
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }

        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
        {
            *obj = static_cast<Linux::IRunLoop*> (this);
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1000; }
    uint32 PLUGIN_API release() override { return 1000; }

    // IPlugFrame
    tresult PLUGIN_API resizeView (IPlugView* from, ViewRect* newSize) override
    {
        if (from != view || newSize == nullptr)
            return kInvalidArgument;

        const auto asked = toRect (*newSize);
        requests.push_back (asked);
        auto granted = asked;

        if (policy == Policy::previousSize)
        {
            if (! isTimerRunning())
                startTimer (14);

            return kResultTrue;
        }

        if (policy == Policy::ownWindowOnly)
        {
            window->setSize (asked.getWidth(), asked.getHeight());
            return kResultTrue;
        }

        if (policy == Policy::neverShrinks)
            granted = { std::max (asked.getWidth(), window->getWidth()), std::max (asked.getHeight(), window->getHeight()) };
        else if (policy == Policy::minimumReadOnce)
            granted = aboveMinimum (asked);

        resizeTo (granted);
        return kResultTrue;
    }

    // IRunLoop
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* h, Linux::FileDescriptor fd) override
    {
        if (h == nullptr)
            return kInvalidArgument;

        fdHandlers[fd] = h;
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int ready) {
            if (const auto it = fdHandlers.find (ready); it != fdHandlers.end())
                it->second->onFDIsSet (ready);
        });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* h) override
    {
        for (auto it = fdHandlers.begin(); it != fdHandlers.end();)
        {
            if (it->second == h)
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = fdHandlers.erase (it);
            }
            else
            {
                ++it;
            }
        }

        return kResultTrue;
    }

    struct TimerCaller : private juce::Timer
    {
        TimerCaller (Linux::ITimerHandler* h, int ms) : handler (h) { startTimer (ms); }
        ~TimerCaller() override { stopTimer(); }
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* h, Linux::TimerInterval ms) override
    {
        if (h == nullptr || ms <= 0)
            return kInvalidArgument;

        timers.emplace_back (h, (int) ms);
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* h) override
    {
        timers.remove_if ([h] (const TimerCaller& t) { return t.handler == h; });
        return kResultTrue;
    }

    bool readsMinimumOnce() const { return policy == Policy::minimumReadOnce || policy == Policy::previousSize; }

    juce::Rectangle<int> aboveMinimum (juce::Rectangle<int> r) const
    {
        return { std::max (r.getWidth(), minimum.getWidth()), std::max (r.getHeight(), minimum.getHeight()) };
    }

    /** The window takes a size; the view is told (onSize), and a host that checks its
        windows asks the view about it on the next round of its loop. */
    void resizeTo (juce::Rectangle<int> size)
    {
        window->setSize (size.getWidth(), size.getHeight());
        auto rect = toViewRect (size);
        view->onSize (&rect);

        if (readsMinimumOnce() && ! isTimerRunning())
            startTimer (14); // about 70 rounds a second
    }

    void timerCallback() override
    {
        // The window changed: is its size one the view takes? If not, the host tries the
        // view's answer, which its minimum may hold it from.
        stopTimer();
        const auto current = window->getLocalBounds();
        auto rect = toViewRect (current);
        view->checkSizeConstraint (&rect);
        const auto answer = toRect (rect);

        if (answer.getWidth() != current.getWidth() || answer.getHeight() != current.getHeight())
        {
            ++disagreements;
            resizeTo (aboveMinimum (answer));
        }
    }

    Policy policy;
    std::unique_ptr<Vst3DirectHost> plugin = std::make_unique<Vst3DirectHost> (QN_PLUGIN_BUNDLE);
    IPlugView* view = nullptr;
    bool attached = false;
    std::unique_ptr<Window> window = std::make_unique<Window>();
    juce::Rectangle<int> minimum;
    std::vector<juce::Rectangle<int>> requests;
    int disagreements = 0;
    std::map<int, Linux::IEventHandler*> fdHandlers;
    std::list<TimerCaller> timers;
};

//==============================================================================
ViewHost::ViewHost (Policy policy) : impl (std::make_unique<Impl> (policy)) {}
ViewHost::~ViewHost() = default;

bool ViewHost::loaded() const { return impl->plugin->loaded(); }

bool ViewHost::setState (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    return impl->plugin->restore ({ bytes, bytes + chunk.getSize() });
}

juce::MemoryBlock ViewHost::state() const
{
    const auto bytes = impl->plugin->componentState();
    return { bytes.data(), bytes.size() };
}

bool ViewHost::createView()
{
    impl->view = impl->plugin->controller().createView (Vst::ViewType::kEditor);

    if (impl->view == nullptr)
        return false;

    return impl->view->setFrame (impl.get()) == kResultOk;
}

juce::Rectangle<int> ViewHost::viewSize() const
{
    ViewRect r;
    impl->view->getSize (&r);
    return toRect (r);
}

juce::Rectangle<int> ViewHost::constrained (int width, int height) const
{
    ViewRect r { 0, 0, width, height };
    impl->view->checkSizeConstraint (&r);
    return toRect (r);
}

void ViewHost::resizeWindow (int width, int height) { impl->resizeTo ({ width, height }); }

juce::Rectangle<int> ViewHost::viewWindowSize() const
{
    auto* peer = impl->window->getPeer();

    if (peer == nullptr)
        return {};

    const auto below = qn_xscreen::windowsBelow ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), 1);

    if (below.size() != 1)
        return {};

    const auto area = qn_xscreen::areaOf (below.front());
    return { 0, 0, area.width, area.height };
}

bool ViewHost::attach()
{
    auto& w = *impl->window;
    const auto size = viewSize();
    w.setBounds (0, 0, size.getWidth(), size.getHeight());
    w.addToDesktop (0);
    w.setVisible (true);

    auto* peer = w.getPeer();

    if (peer == nullptr
        || impl->view->attached (peer->getNativeHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
        return false;

    impl->attached = true;

    if (impl->readsMinimumOnce())
    {
        ViewRect zero {};

        if (impl->view->checkSizeConstraint (&zero) == kResultOk)
            impl->minimum = toRect (zero);
    }

    return true;
}

juce::Component& ViewHost::window() { return *impl->window; }
juce::Rectangle<int> ViewHost::minimum() const { return impl->minimum; }
const std::vector<juce::Rectangle<int>>& ViewHost::requests() const { return impl->requests; }
int ViewHost::disagreements() const { return impl->disagreements; }

} // namespace quarnel::test
