#pragma once
// A port that does nothing but keep its inputs alive, so a benchmark measures the
// framework around it and not a unit's signal processing.
#include "client/hw/HwPort.h"

#include <benchmark/benchmark.h>

namespace quarnel::hw::bench
{
class IdlePort final : public Port
{
public:
    void prepare (double, int) override {}
    void reconfigure (double, int) override {}
    void apply (const float* v) override { benchmark::DoNotOptimize (v[0]); }
    void process (float* l, float*, int) override { benchmark::DoNotOptimize (l[0]); }
    void stop() override {}
    int latencySamples() const override { return 16; }
    void setReference (bool) override {}
    bool isReference() const override { return false; }
};
} // namespace quarnel::hw::bench
