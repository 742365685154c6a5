#pragma once

#include "client/hw/HwUnitSpec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lustrel
{

/** The enhancer as the framework sees it: identity, the ten host parameters with
    their value laws, the Init program, the port factory and the face
    description. Built afresh on every call, so processors can be made again
    and again. */
quarnel::hw::UnitSpec makeUnit();

/** Parameter ids in ParamSpec order, which is also the order of the values the
    framework hands to the port. */
namespace ids
{
    inline constexpr const char* drive = "drive";
    inline constexpr const char* bassSound = "bassSound";
    inline constexpr const char* bassComp = "bassComp";
    inline constexpr const char* midHiTune = "midHiTune";
    inline constexpr const char* processAmount = "processAmount";
    inline constexpr const char* lcEq = "lcEq";
    inline constexpr const char* intensity = "intensity";
    inline constexpr const char* stereoExpander = "stereoExpander";
    inline constexpr const char* outputGain = "outputGain";
    inline constexpr const char* active = "active";
    inline constexpr int count = 10;
}

} // namespace lustrel

// The plug-in entry of the wrappers, createPluginFilter(), is declared by
// juce_audio_processors.h; LustrelUnit.cpp defines it: a new processor for the
// enhancer, owned by the caller.
