#pragma once

// A small LV2 host through lilv, for a stereo effect from the system's LV2 path:
// audio ports connected per call, control inputs at their defaults until set,
// control outputs read into scratch, an empty event sequence in and room for one
// out. Nothing in process () allocates.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qnbench
{

class Lv2Host
{
public:
    /** Instantiates the plug-in with this URI at this rate; error () says why not. */
    Lv2Host (const std::string& uri, double rate, int maxBlock);
    ~Lv2Host();

    bool loaded() const noexcept;
    const std::string& error() const noexcept;

    /** The index of the control input with this symbol, -1 when it has none. */
    int control (const std::string& symbol) const;
    float minimum (int port) const;
    float maximum (int port) const;
    void set (int port, float value) noexcept;

    void process (const float* left, const float* right, int n) noexcept;
    const float* output (int channel) const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qnbench
