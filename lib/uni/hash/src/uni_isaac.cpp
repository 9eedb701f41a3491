/*
 * Serves 32-bit words from batches of 256: the first call sets the state up and makes the first
 * batch, later calls use it up and generate the next one when it is empty. All threads share one
 * state, guarded by call_once for the set-up and by the mutex for each draw.
 */
#include "uni_isaac.h"

#include <mutex>

namespace uni {

namespace {

// The generator's state: memory, results and the three accumulators.
struct Isaac {
    uint32_t memory[256];
    uint32_t results[256];
    uint32_t a = 0, b = 0, c = 0;
    // Results of the current batch not yet drawn.
    unsigned count = 0;

    // One batch of 256 results.
    void generate()
    {
        b += ++c;
        for (unsigned i = 0; i < 256; ++i) {
            // Kept because memory[i] is overwritten before the old word is needed for b.
            const uint32_t x = memory[i];
            switch (i % 4) {
            case 0: a ^= a << 13; break;
            case 1: a ^= a >> 6; break;
            case 2: a ^= a << 2; break;
            default: a ^= a >> 16; break;
            }
            a += memory[(i + 128) % 256];
            const uint32_t y = memory[(x >> 2) % 256] + a + b;
            // Stored before the next lookup, which may hit index i itself and must then find y.
            memory[i] = y;
            b = memory[(y >> 10) % 256] + x;
            results[i] = b;
        }
    }

    static void mix(uint32_t v[8])
    {
        v[0] ^= v[1] << 11; v[3] += v[0]; v[1] += v[2];
        v[1] ^= v[2] >> 2;  v[4] += v[1]; v[2] += v[3];
        v[2] ^= v[3] << 8;  v[5] += v[2]; v[3] += v[4];
        v[3] ^= v[4] >> 16; v[6] += v[3]; v[4] += v[5];
        v[4] ^= v[5] << 10; v[7] += v[4]; v[5] += v[6];
        v[5] ^= v[6] >> 4;  v[0] += v[5]; v[6] += v[7];
        v[6] ^= v[7] << 8;  v[1] += v[6]; v[7] += v[0];
        v[7] ^= v[0] >> 9;  v[2] += v[7]; v[0] += v[1];
    }

    // The reference initialisation without a seed.
    void initialise()
    {
        uint32_t v[8];
        for (auto& word : v)
            word = 0x9e3779b9;
        for (int i = 0; i < 4; ++i)
            mix(v);
        for (unsigned i = 0; i < 256; i += 8) {
            mix(v);
            for (unsigned j = 0; j < 8; ++j)
                memory[i + j] = v[j];
        }
        generate();
        count = 256;
    }
};

Isaac generator;
std::mutex generatorLock;
std::once_flag initialised;

} // namespace

uint32_t isaacRandom()
{
    std::call_once(initialised, [] { generator.initialise(); });
    std::lock_guard<std::mutex> lock(generatorLock);
    if (generator.count == 0) {
        generator.generate();
        generator.count = 256;
    }
    // Draws run from results[255] down to results[0]; the refill above keeps the decrement from
    // passing below zero.
    return generator.results[--generator.count];
}

} // namespace uni
