// What opening a hostile manifest costs: the documents of the largest size the
// checker accepts from the server that its reader refuses by its own limits. The
// update job reads the manifest to the end before it can see a close, so this is
// what a close of the editor waits for at most while a check runs.

#include "tests/update/UpdateTestSupport.h"

#include "update/UpdateManifest.h"

#include <benchmark/benchmark.h>

using namespace quarnel::update;
using namespace quarnel::update::test;

namespace
{
const TestKeys& keys()
{
    static const TestKeys k;
    return k;
}

juce::String goodPayload()
{
    return "{\"schema\":1,\"issued\":\"2026-12-01\",\"allowed_hosts\":[\"dl.quarnel.test\"],\"products\":{\"LustrelDemo\":"
           "{\"name\":\"QN-R38 Enhancer\",\"notes\":\"Fixes.\",\"page\":\"https://quarnel.test/r38\",\"version\":\"1.0.3\","
           "\"platforms\":{\"linux-x64\":{\"url\":\"https://dl.quarnel.test/r38.tar.gz\",\"size\":1234,\"sha256\":\""
           + exampleSha256 + "\"}}}}}";
}

juce::String document (int which)
{
    const auto good = goodPayload();
    switch (which)
    {
        case 0: return manyKeysDocument();
        case 1: return "{\"format\":\"quarn-update-manifest/1\",\"x\":" + manyNumbers (524250) + "}";
        case 2: return signedDocument (keys(), good.dropLastCharacters (1) + "," + distinctMembers (30000) + "}");
        default: return signedDocument (keys(), good.dropLastCharacters (1) + ",\"x\":" + manyNumbers (70000) + "}");
    }
}

void BM_OpenRefusedHugeManifest (benchmark::State& state)
{
    static const char* const names[] = { "131 066 keys, outer", "1 MiB array of numbers, outer",
                                         "30 000 keys, payload", "70 000 numbers, payload" };
    const auto text = document ((int) state.range (0));
    state.SetLabel (names[state.range (0)]);

    for (auto _ : state)
    {
        auto opened = openManifest (text, keys().publicKey, false);
        if (opened.refusal == Refusal::none)
            state.SkipWithError ("the document was not refused");
        benchmark::DoNotOptimize (opened);
    }

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
}

BENCHMARK (BM_OpenRefusedHugeManifest)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
