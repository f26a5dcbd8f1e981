// The reference model: written from the effect's description alone, for clarity over speed.
#include "reference_model.h"

#include <cmath>
#include <cstring>

#include "engine/correctly_rounded_math.h"

namespace refmodel {

// The effect's cosine and power of two are the correctly rounded ones; the
// engine's functions are proved against MPFR over every argument the model
// can pass (bench/rounding_proof.cpp), so the model may share them.
using murmelix::correctlyRoundedCos;
using murmelix::correctlyRoundedExp2;

// The module's seed is its own choice; the model has to be told it.
const uint32_t kSeed = 0x9E3779B9u;

namespace {

// In the order of the model's knob array. Only loadModel copies them in; initModel leaves the
// knobs as they are.
const float kDefaults[10] = {90.0f, 12.0f, 0.4f, 150.0f, 0.3f, 7.0f, 0.25f, 0.6f, 3.0f, 0.8f};

void clearEngine(Model& m) {
    for (int i = 0; i < kRing; ++i) m.history[i] = 0.0f;
    m.head = 0;
    m.clock = 0.0f;
    m.noise = kSeed;
    for (int v = 0; v < kVoices; ++v) {
        Grain& g = m.grains[v];
        g.sounding = false;
        g.readAt = 0.0f;
        g.rewindTo = 0.0f;
        g.advance = 1.0f;
        g.frames = 0;
        g.done = 0;
        g.left = 0.7f;
        g.right = 0.7f;
    }
}

// One xorshift step, then the low 24 bits as a float. 24 bits convert exactly, and dividing by
// 16777215 makes both 0 and 1 possible results. A state of 0 would stay 0 for good, so the seed
// must be nonzero.
float draw(Model& m) {
    uint32_t x = m.noise;
    x = x ^ (x << 13);
    x = x ^ (x >> 17);
    x = x ^ (x << 5);
    m.noise = x;
    float low24 = (float)(x & 0xFFFFFFu);
    return low24 / 16777215.0f;
}

float twoSided(float u) { return (u + u) - 1.0f; }

// Truncation to int32 decided in double, where every float and both int32
// limits are exact; anything unrepresentable (NaN included) is 0.
int32_t toInt32OrZero(float x) {
    double t = std::trunc((double)x);
    if (t >= -2147483648.0 && t <= 2147483647.0) return (int32_t)t;
    return 0;
}

// The mask is kRing - 1, so negative positions wrap too: -1 becomes 262143.
int32_t wrapIndex(int64_t i) { return (int32_t)((uint64_t)i & 0x3FFFFu); }

struct Settings {
    float k[10];
    float sr;
    float inc;
    int limit;
    float norm;
    float dry;
};

// Taken once per process call, so a knob change acts from the next call on. A NaN rate passes the
// lower clamp, makes inc NaN and then the clock, which never reaches 1 again until clearEngine.
Settings snapshot(const Model& m) {
    Settings s;
    for (int i = 0; i < 10; ++i) s.k[i] = m.knob[i];
    s.sr = (float)m.rateHz;
    float rate = s.k[1];
    if (rate < 0.2f) rate = 0.2f;
    s.inc = rate / s.sr;
    float d = s.k[8];
    if (d > 6.0f) {
        s.limit = 6;
    } else if (std::isnan(d)) {
        s.limit = 1;
    } else {
        float r = std::round(d);  // halves away from zero
        s.limit = r <= 0.0f ? 1 : (int)r;
    }
    s.norm = 0.9f / std::sqrt((float)s.limit);
    s.dry = 1.0f - s.k[9];
    return s;
}

// The first draw is spent even when no grain starts; a started grain spends five. The order of the
// draws is part of the result, since each shifts those after it.
void trigger(Model& m, const Settings& s) {
    float u1 = draw(m);
    float amount = (twoSided(u1) * s.k[2]) * 0.5f + 1.0f;
    m.clock = m.clock - amount;
    if (m.clock < 0.0f) m.clock = 0.0f;

    int busy = 0;
    int slot = kVoices;
    // Counting down leaves slot at the lowest free voice, while busy counts the sounding ones.
    for (int v = kVoices - 1; v >= 0; --v) {
        if (m.grains[v].sounding) {
            busy = busy + 1;
        } else {
            slot = v;
        }
    }
    if (slot == kVoices) return;
    if (busy >= s.limit) return;

    float want = (s.k[0] * 0.001f) * s.sr;
    int32_t len;
    if (want >= 131072.0f) {
        len = 131072;
    } else if (want < 32.0f || std::isnan(want)) {
        len = 32;
    } else {
        len = (int32_t)want;
    }

    float u2 = draw(m);
    int32_t off = toInt32OrZero(((u2 * s.k[3]) * 0.001f) * s.sr);
    // The head already points past the frame just written, so with off 0 the slice ends on the
    // newest frame. With head 100 and len 3969 it starts at -3869, which wraps to 258275.
    int32_t first = wrapIndex((int64_t)m.head - (int64_t)len - (int64_t)off);

    float u3 = draw(m);
    bool reverse = s.k[4] > u3;

    float u4 = draw(m);
    float ratio = correctlyRoundedExp2((twoSided(u4) * s.k[5]) / 12.0f);
    if (reverse) ratio = -ratio;

    float u5 = draw(m);
    float pan = twoSided(u5) * s.k[7];

    Grain& g = m.grains[slot];
    g.frames = len;
    g.done = 0;
    g.advance = ratio;
    // A reversed grain starts on the slice's last frame and walks down, because its ratio is
    // negative.
    float at = reverse ? (float)wrapIndex((int64_t)first + len - 1) : (float)first;
    g.readAt = at;
    g.rewindTo = at;
    // The squares of the two gains add up to 1. A pan beyond 1 or -1 puts a negative number under
    // one root, and that gain becomes NaN.
    g.left = std::sqrt((1.0f - pan) * 0.5f);
    g.right = std::sqrt((1.0f + pan) * 0.5f);
    g.sounding = true;
}

void renderInto(Model& m, const Settings& s, float& outL, float& outR) {
    float l = 0.0f;
    float r = 0.0f;
    for (int v = 0; v < kVoices; ++v) {
        Grain& g = m.grains[v];
        if (!g.sounding) continue;

        float phase = (float)g.done / (float)g.frames;
        float w = 0.5f - (correctlyRoundedCos(phase * 6.2831855f) * 0.5f);

        // A tiny negative position plus 262144 can round to exactly 262144.0; the mask brings that
        // back to index 0.
        int32_t a = toInt32OrZero(g.readAt) & 0x3FFFF;
        int32_t b = (a + 1) & 0x3FFFF;
        float frac = g.readAt - std::floor(g.readAt);
        float sample = (m.history[b] * frac) + ((1.0f - frac) * m.history[a]);

        float contribution = sample * w;
        l = l + contribution * g.left;
        r = r + contribution * g.right;

        float next = g.readAt + g.advance;
        if (next >= 262144.0f) {
            next = next - 262144.0f;
        } else if (next < 0.0f) {
            next = next + 262144.0f;
        }
        g.readAt = next;
        g.done = g.done + 1;

        if (g.done >= g.frames) {
            // Drawn in voice order at the end of every pass. A repeat keeps the grain's ratio and
            // gains and replays the same ring positions, whatever they hold by then.
            float u = draw(m);
            if (s.k[6] > u) {
                g.readAt = g.rewindTo;
                g.done = 0;
            } else {
                g.sounding = false;
            }
        }
    }
    outL = l;
    outR = r;
}

}  // namespace

void loadModel(Model& m) {
    m.rateHz = 44100.0;
    for (int i = 0; i < 10; ++i) m.knob[i] = kDefaults[i];
    clearEngine(m);
}

void initModel(Model& m, double rateHz) {
    m.rateHz = rateHz;
    clearEngine(m);
}

void processModel(Model& m, float* interleaved, int frames, int channels) {
    if (channels != 2) return;
    Settings s = snapshot(m);
    for (int f = 0; f < frames; ++f) {
        float inL = interleaved[2 * f];
        float inR = interleaved[2 * f + 1];
        // Written before the trigger and the voices run, so a grain can read the current frame.
        m.history[m.head] = (inL + inR) * 0.5f;
        m.head = (m.head + 1) % kRing;

        m.clock = m.clock + s.inc;
        if (m.clock >= 1.0f) trigger(m, s);

        float wetL;
        float wetR;
        renderInto(m, s, wetL, wetR);

        interleaved[2 * f] = ((s.norm * wetL) * s.k[9]) + (s.dry * inL);
        interleaved[2 * f + 1] = ((s.norm * wetR) * s.k[9]) + (s.dry * inR);
    }
}

}  // namespace refmodel
