#include "client/hw/displays/HwDisplays.h"

namespace quarnel::hw
{

std::unique_ptr<Display> makeDisplay (DisplayKind kind, const LookAndFeel& lnf, const FaceSpec& spec)
{
    switch (kind)
    {
        case DisplayKind::readouts: return std::make_unique<ReadoutsDisplay> (lnf);
        case DisplayKind::grHistory: return std::make_unique<GrHistoryDisplay> (lnf);
        case DisplayKind::transfer: return std::make_unique<TransferDisplay> (lnf);
        case DisplayKind::eqCurve: return std::make_unique<EqCurveDisplay> (lnf);
        case DisplayKind::envelope: return std::make_unique<EnvelopeDisplay> (lnf);
        case DisplayKind::harmonics: return std::make_unique<HarmonicsDisplay> (lnf);
        case DisplayKind::needle: return std::make_unique<NeedleDisplay> (lnf, spec.meterSource);
        case DisplayKind::processCurve: return std::make_unique<ProcessCurveDisplay> (lnf, spec);
        case DisplayKind::stereoScope: return std::make_unique<StereoScopeDisplay> (lnf);
        case DisplayKind::paramReadouts: return std::make_unique<ParamReadoutsDisplay> (lnf, spec);
        case DisplayKind::waveform: return std::make_unique<WaveformDisplay> (lnf);
        case DisplayKind::waveshaper: return std::make_unique<WaveshaperDisplay> (lnf);
        case DisplayKind::harmonicBars: return std::make_unique<HarmonicBarsDisplay> (lnf);
        default: break;
    }

    return nullptr;
}

} // namespace quarnel::hw
