// The faceplate's parameter link: what it writes, and when it tells its control of a
// change made on the message thread and on a host's audio thread.

#include "client/hw/face/HwControlAttachment.h"
#include "tests/client/hw/HwAllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace
{
using quarnel::hw::ControlAttachment;

struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

struct Rig
{
    juce::AudioParameterFloat parameter { juce::ParameterID { "gain", 1 }, "Gain", juce::NormalisableRange<float> (-20.0f, 20.0f), 0.0f };
    std::vector<float> told;
    ControlAttachment attachment { parameter, [this] (float plain) { told.push_back (plain); } };
};

TEST (ControlAttachment, ToldAtOnceOnTheMessageThread)
{
    Rig rig;
    rig.attachment.sendInitialUpdate();
    rig.parameter.setValueNotifyingHost (0.75f);
    ASSERT_EQ (rig.told.size(), 2u);
    EXPECT_EQ (rig.told[0], 0.0f);
    EXPECT_EQ (rig.told[1], 10.0f);
    rig.attachment.deliverPending();
    EXPECT_EQ (rig.told.size(), 2u) << "nothing waits after a message-thread change";
}

// A host's thread only leaves the newest value behind, without allocating; the
// message thread is told it once, when the timer's work runs.
TEST (ControlAttachment, AnotherThreadsChangesWaitForTheMessageThread)
{
    Rig rig;
    std::size_t allocations = 0;
    std::thread host ([&] {
        const quarnel::hw::test::AllocationCounter::Window window;
        for (float v : { 0.25f, 0.5f, 1.0f })
            rig.parameter.setValueNotifyingHost (v);
        allocations = window.count();
    });
    host.join();

    EXPECT_TRUE (rig.told.empty());
    if (quarnel::hw::test::AllocationCounter::available())
        EXPECT_EQ (allocations, 0u);

    rig.attachment.deliverPending();
    ASSERT_EQ (rig.told.size(), 1u);
    EXPECT_EQ (rig.told[0], 20.0f);
    rig.attachment.deliverPending();
    EXPECT_EQ (rig.told.size(), 1u);
}

// Left to the message loop, the timer tells every attachment of what another thread
// changed, also one made after others have gone.
TEST (ControlAttachment, TheMessageLoopTellsEveryAttachment)
{
    const auto changeOnAnotherThread = [] (Rig& rig, float v) { std::thread ([&] { rig.parameter.setValueNotifyingHost (v); }).join(); };
    const auto runLoop = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (200); };

    auto first = std::make_unique<Rig>();
    Rig second;
    changeOnAnotherThread (*first, 0.25f);
    changeOnAnotherThread (second, 1.0f);
    runLoop();
    EXPECT_EQ (first->told, std::vector<float> { -10.0f });
    EXPECT_EQ (second.told, std::vector<float> { 20.0f });

    first.reset();
    Rig third;
    changeOnAnotherThread (second, 0.5f);
    changeOnAnotherThread (third, 0.75f);
    runLoop();
    EXPECT_EQ (second.told, (std::vector<float> { 20.0f, 0.0f }));
    EXPECT_EQ (third.told, std::vector<float> { 10.0f });
}

TEST (ControlAttachment, WritesInGesturesAndSkipsUnchangedValues)
{
    Rig rig;
    GestureCount gestures;
    rig.parameter.addListener (&gestures);

    rig.attachment.setValueAsCompleteGesture (10.0f);
    EXPECT_EQ (rig.parameter.get(), 10.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    rig.attachment.setValueAsCompleteGesture (10.0f);
    EXPECT_EQ (gestures.begins, 1) << "an unchanged value opens no gesture";

    rig.attachment.beginGesture();
    rig.attachment.setValueAsPartOfGesture (-10.0f);
    rig.attachment.setValueAsPartOfGesture (-10.0f);
    rig.attachment.endGesture();
    EXPECT_EQ (rig.parameter.get(), -10.0f);
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_EQ (rig.told.back(), -10.0f);

    rig.parameter.removeListener (&gestures);
}

} // namespace
