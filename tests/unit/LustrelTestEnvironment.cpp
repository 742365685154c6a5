#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
    // JUCE's message manager and singletons for the whole test process: the
    // processor's timers and the image cache need them.
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}
