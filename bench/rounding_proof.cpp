// Proves the engine's cosine and power of two correctly rounded: compares each
// with MPFR over every float of its domain on all cores, and reports the
// differences, the arguments closest to a rounding midpoint and the time taken.
//   murmelix_rounding_proof [cos] [exp2] [--threads=N] [--stride=N] [--hard=N]
#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/correctly_rounded_math.h"
#include "tests/common/bits.h"
#include "tests/common/rounding_sample.h"

namespace {

namespace rm = murmelix::rounded_math;

// Walks the bit patterns of each chosen function's domain and checks the engine's float against
// MPFR's. main parses the options and calls runExhaustive, whose threads take chunks of arguments
// from a shared counter and pass each argument to checkOne. Every thread has its own Reference and
// Tally, so the counter is the one thing they write in common; the tallies are merged after the
// join. report then prints the totals, and the exit code tells whether any result differed.
enum class Function { Cos, Exp2 };

const char* nameOf(Function f) { return f == Function::Cos ? "cos" : "exp2"; }

using murmelix_test::bitsOf;

// Calls the complete function, whichever path it takes inside; fastDouble below recomputes just
// the fast path's intermediate value for the statistics.
float mine(Function f, float x) {
    return f == Function::Cos ? murmelix::correctlyRoundedCos(x)
                              : murmelix::correctlyRoundedExp2(x);
}

// The fast path's double for x, where the function takes that path at all.
bool fastDouble(Function f, float x, double& y) {
    if (f == Function::Cos) {
        // Written as a negated < so that NaN, which fails the comparison, is turned away too.
        if (!(std::fabs(x) < rm::kCosLimit)) return false;
        y = rm::fastCos(x);
        return true;
    }
    // At -150 and below the result rounds to zero, since 2^-150 ties to even, and from 128 up it
    // overflows. NaN fails both comparisons and leaves here as well.
    if (!(x > -150.0f && x < 128.0f)) return false;
    const rm::SplitExponent e = rm::splitExponent(x);
    // A zero fraction means the result is a power of two, with no approximation whose error could
    // be measured.
    if (e.f == 0.0) return false;
    y = rm::fastExp2Fraction(e.f) * rm::powerOfTwo(e.n);
    return true;
}

struct HardCase {
    uint32_t input;
    uint32_t result;
    double distance;  // from the nearest midpoint, in ulps of the float on that side
    bool slowPath;
};

struct Difference {
    uint32_t input;
    uint32_t mine;
    uint32_t mpfr;
};

// Each worker fills its own, so no lock is needed. The input fields hold float bit patterns, which
// keeps them exact.
struct Tally {
    uint64_t checked = 0;
    uint64_t differences = 0;
    uint64_t slowPaths = 0;
    double maxFastErrorUlps = 0.0;
    uint32_t maxFastErrorInput = 0;
    std::vector<Difference> firstDifferences;
    std::vector<HardCase> hardCases;
};

// A fast-path double this close to a midpoint (in its own ulps) is measured exactly.
constexpr uint64_t kCandidateUlps = 4096;
// Applied per thread and again when merging; the differences counter still counts them all.
constexpr size_t kDifferencesKept = 10;

// One thread's MPFR variables. The reference is MPFR's result as binary32
// would hold it: 24 bits, the float exponent range, subnormal results rounded
// at their own precision. The fast path's error and the distance of a hard
// case from its midpoint are measured in the full exponent range.
class Reference {
public:
    // 24 bits is a float's significand and 64 gives 11 bits more than a double. The null that ends
    // each variadic list is cast because it must be passed as a pointer of the right type.
    Reference() {
        mpfr_inits2(24, arg_, rounded_, static_cast<mpfr_ptr>(nullptr));
        mpfr_init2(value64_, 64);
        mpfr_init2(error_, 160);
        mpfr_inits2(320, exact_, low_, high_, gap_, static_cast<mpfr_ptr>(nullptr));
    }
    ~Reference() {
        mpfr_clears(arg_, rounded_, value64_, error_, exact_, low_, high_, gap_,
                    static_cast<mpfr_ptr>(nullptr));
        // Frees the constants MPFR caches for the calling thread, such as pi. Each worker creates
        // its Reference inside its own function, so this runs on the thread that filled the cache.
        mpfr_free_cache();
    }

    float rounded(Function f, float x) {
        // MPFR significands lie in [1/2, 1), so the smallest subnormal, 2^-149, has exponent -148,
        // and the largest float has exponent 128.
        mpfr_set_emin(-148);
        mpfr_set_emax(128);
        mpfr_set_flt(arg_, x, MPFR_RNDN);
        int inexact = apply(f, rounded_, arg_);
        // Below the normal range a float has fewer than 24 bits. The ternary value from apply
        // tells which way the first rounding went, so this second one does not round twice:
        // 2^-148.5 comes out as 2^-149.
        inexact = mpfr_subnormalize(rounded_, inexact, MPFR_RNDN);
        const float r = mpfr_get_flt(rounded_, MPFR_RNDN);
        // The exponent range is MPFR state outside this object, so it is widened again for
        // errorUlps and midpointDistance, which need values that floats cannot hold.
        mpfr_set_emin(mpfr_get_emin_min());
        mpfr_set_emax(mpfr_get_emax_max());
        return r;
    }

    // |y - f(x)| in ulps of y, from f(x) to 64 bits.
    double errorUlps(Function f, float x, double y) {
        mpfr_set_flt(arg_, x, MPFR_RNDN);
        apply(f, value64_, arg_);
        mpfr_sub_d(error_, value64_, y, MPFR_RNDN);
        int exponent;
        std::frexp(y, &exponent);
        // frexp gives y = m * 2^exponent with m in [1/2, 1), so one ulp of y is 2^(exponent - 53)
        // and this scaling turns the difference into ulps. For y = 0.75 the exponent is 0 and the
        // ulp 2^-53.
        mpfr_mul_2si(error_, error_, 53 - exponent, MPFR_RNDN);
        return std::fabs(mpfr_get_d(error_, MPFR_RNDN));
    }

    // How far f(x) lies from the midpoint nearest to it, in ulps of the float
    // `result` on that side.
    double midpointDistance(Function f, float x, float result) {
        mpfr_set_flt(arg_, x, MPFR_RNDN);
        apply(f, exact_, arg_);
        // Cosine can be negative. Working on magnitudes makes "below" mean towards zero and
        // "above" away from it for both signs.
        mpfr_abs(exact_, exact_, MPFR_RNDN);
        const float m = std::fabs(result);
        const float below = std::nextafter(m, 0.0f);
        const float above = std::nextafter(m, INFINITY);
        // Above the largest float, the next value is 2^128.
        const double aboveValue = std::isinf(above) ? std::ldexp(1.0, 128) : above;
        // Both sides are needed because the spacing changes at powers of two: below 1 the next
        // float is 2^-24 away, above it 2^-23.
        const double distanceBelow = sideDistance(m, below, true);
        const double distanceAbove = sideDistance(m, aboveValue, false);
        return std::min(distanceBelow, distanceAbove);
    }

private:
    static int apply(Function f, mpfr_t out, const mpfr_t x) {
        return f == Function::Cos ? mpfr_cos(out, x, MPFR_RNDN) : mpfr_exp2(out, x, MPFR_RNDN);
    }

    // |exact - (m + neighbour)/2| / |neighbour - m|.
    double sideDistance(double m, double neighbour, bool belowSide) {
        mpfr_set_d(low_, m, MPFR_RNDN);
        mpfr_add_d(high_, low_, neighbour, MPFR_RNDN);
        mpfr_div_2ui(high_, high_, 1, MPFR_RNDN);
        // The operand order makes the distance positive when the exact value lies on m's side of
        // the midpoint. With m = 1 and the neighbour 1 + 2^-23, the midpoint is 1 + 2^-24; an
        // exact value of 1 + 2^-25 gives 2^-25 / 2^-23 = 0.25.
        mpfr_sub(high_, belowSide ? exact_ : high_, belowSide ? high_ : exact_, MPFR_RNDN);
        mpfr_sub_d(gap_, low_, neighbour, MPFR_RNDN);
        mpfr_abs(gap_, gap_, MPFR_RNDN);
        mpfr_div(high_, high_, gap_, MPFR_RNDN);
        return mpfr_get_d(high_, MPFR_RNDN);
    }

    mpfr_t arg_, rounded_, value64_, error_, exact_, low_, high_, gap_;
};

bool sameResult(float a, float b) {
    // The function's one NaN is 0x7FC00000; MPFR's NaN has no bits to compare.
    if (std::isnan(b)) return bitsOf(a) == rm::kQuietNaNBits;
    // Comparing bits rather than values also catches a zero of the wrong sign.
    return bitsOf(a) == bitsOf(b);
}

// Checks every argument against the reference first; the statistics after that cover just the
// arguments for which the fast path computes a double, including those it then hands to the slow
// path.
void checkOne(Function f, uint32_t bits, Reference& reference, Tally& tally) {
    const float x = rm::floatOfBits(bits);
    const float got = mine(f, x);
    const float want = reference.rounded(f, x);
    ++tally.checked;
    if (!sameResult(got, want)) {
        ++tally.differences;
        if (tally.firstDifferences.size() < kDifferencesKept) {
            tally.firstDifferences.push_back({bits, bitsOf(got), bitsOf(want)});
        }
    }
    double y;
    if (!fastDouble(f, x, y)) return;
    const bool slow = !rm::roundsLikeExactValue(y);
    if (slow) ++tally.slowPaths;
    const double error = reference.errorUlps(f, x, y);
    if (error > tally.maxFastErrorUlps) {
        tally.maxFastErrorUlps = error;
        tally.maxFastErrorInput = bits;
    }
    // Filters before the costly 320-bit evaluation. Midpoints of normal floats are about 2^29
    // double ulps apart, so 4096 on either side selects roughly one argument in 65536.
    if (rm::ulpsFromFloatMidpoint(y) < kCandidateUlps) {
        tally.hardCases.push_back(
            {bits, bitsOf(want), reference.midpointDistance(f, x, want), slow});
    }
}

struct Domain {
    uint64_t first;
    uint64_t last;  // inclusive
    const char* description;
};

// Bit patterns of non-negative floats rise with their value, so counting from 0 to the end pattern
// visits every float in the cosine's interval. For exp2 the range includes negatives, infinities
// and NaNs.
Domain domainOf(Function f) {
    if (f == Function::Cos) {
        return {0, murmelix_test::kCosDomainEndBits, "[0, 6.2831855], every float"};
    }
    return {0, 0xFFFFFFFFull, "every bit pattern of 2^32"};
}

struct Options {
    std::vector<Function> functions;
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of one.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    uint64_t stride = 1;
    size_t hardShown = 12;
};

Tally runExhaustive(Function f, const Options& options) {
    const Domain d = domainOf(f);
    constexpr uint64_t kChunk = 1 << 16;
    // Both ends are inclusive: a last pattern of 10 with stride 4 gives 10 / 4 + 1 = 3 arguments,
    // 0, 4 and 8. The full exp2 range gives 2^32, which needs the 64-bit type.
    const uint64_t count = (d.last - d.first) / options.stride + 1;
    std::atomic<uint64_t> nextChunk{0};
    // Sized before the threads start, so the reference each worker holds to its element stays
    // valid.
    std::vector<Tally> tallies(options.threads);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < options.threads; ++t) {
        workers.emplace_back([&, t] {
            Reference reference;
            Tally& tally = tallies[t];
            for (;;) {
                // fetch_add gives each chunk number to one thread, and a thread that finishes
                // early simply takes another. The last chunk is cut to count below.
                const uint64_t begin = nextChunk.fetch_add(1) * kChunk;
                if (begin >= count) break;
                const uint64_t end = std::min(count, begin + kChunk);
                for (uint64_t i = begin; i < end; ++i) {
                    checkOne(f, static_cast<uint32_t>(d.first + i * options.stride), reference,
                             tally);
                }
            }
        });
    }
    // The tallies may be read only after every worker has finished.
    for (std::thread& w : workers) w.join();

    Tally all;
    for (const Tally& t : tallies) {
        all.checked += t.checked;
        all.differences += t.differences;
        all.slowPaths += t.slowPaths;
        if (t.maxFastErrorUlps > all.maxFastErrorUlps) {
            all.maxFastErrorUlps = t.maxFastErrorUlps;
            all.maxFastErrorInput = t.maxFastErrorInput;
        }
        for (const Difference& x : t.firstDifferences) {
            if (all.firstDifferences.size() < kDifferencesKept) all.firstDifferences.push_back(x);
        }
        all.hardCases.insert(all.hardCases.end(), t.hardCases.begin(), t.hardCases.end());
    }
    // Orders the cases by distance, because the threads append them in no fixed order and report
    // prints just the first hardShown.
    std::sort(all.hardCases.begin(), all.hardCases.end(),
              [](const HardCase& a, const HardCase& b) { return a.distance < b.distance; });
    return all;
}

// The hashes the CI test stores: MPFR's results over the fixed sample.
uint64_t sampleHash(Function f) {
    Reference reference;
    murmelix_test::ResultHash hash;
    const auto visit = [&](uint32_t bits) {
        const float r = reference.rounded(f, rm::floatOfBits(bits));
        // NaN is hashed as one fixed pattern, so the bits MPFR's conversion happens to choose
        // cannot alter the hash.
        hash.add(std::isnan(r) ? rm::kQuietNaNBits : bitsOf(r));
    };
    if (f == Function::Cos) {
        murmelix_test::forEachCosSample(visit);
    } else {
        murmelix_test::forEachExp2Sample(visit);
    }
    return hash.value();
}

// How far the split constants lie from pi/2 and ln 2, as powers of two.
void reportConstants() {
    mpfr_t exact, sum;
    mpfr_inits2(400, exact, sum, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(exact, MPFR_RNDN);
    mpfr_div_2ui(exact, exact, 1, MPFR_RNDN);
    // At 400 bits the sum of the pieces carries no rounding that matters, so what remains after
    // subtracting the constant is the error of the split itself.
    mpfr_set_d(sum, rm::kPiOver2Part1, MPFR_RNDN);
    mpfr_add_d(sum, sum, rm::kPiOver2Part2, MPFR_RNDN);
    mpfr_add_d(sum, sum, rm::kPiOver2Part3, MPFR_RNDN);
    mpfr_add_d(sum, sum, rm::kPiOver2Part4, MPFR_RNDN);
    mpfr_sub(sum, sum, exact, MPFR_RNDN);
    const double piError = std::log2(std::fabs(mpfr_get_d(sum, MPFR_RNDN)));
    // Despite its name this is the natural logarithm of 2, the constant that kLn2High and kLn2Low
    // add up to.
    mpfr_const_log2(exact, MPFR_RNDN);
    mpfr_set_d(sum, rm::kLn2High, MPFR_RNDN);
    mpfr_add_d(sum, sum, rm::kLn2Low, MPFR_RNDN);
    mpfr_sub(sum, sum, exact, MPFR_RNDN);
    const double ln2Error = std::log2(std::fabs(mpfr_get_d(sum, MPFR_RNDN)));
    std::printf("constants: pi/2 in four pieces off by 2^%.1f, ln 2 in two by 2^%.1f\n", piError,
                ln2Error);
    mpfr_clears(exact, sum, static_cast<mpfr_ptr>(nullptr));
}

void report(Function f, const Options& options, const Tally& t, double seconds) {
    const Domain d = domainOf(f);
    std::printf("\n%s over %s", nameOf(f), d.description);
    if (options.stride > 1)
        std::printf(" (every %llu-th only)", (unsigned long long)options.stride);
    std::printf(": %llu arguments, %u threads, %.1f s\n", (unsigned long long)t.checked,
                options.threads, seconds);
    std::printf("  differences from MPFR: %llu\n", (unsigned long long)t.differences);
    for (const Difference& x : t.firstDifferences) {
        std::printf("    %a (0x%08x): 0x%08x, MPFR 0x%08x\n", rm::floatOfBits(x.input), x.input,
                    x.mine, x.mpfr);
    }
    std::printf("  slow path taken: %llu arguments (fast double within %llu ulps of a midpoint)\n",
                (unsigned long long)t.slowPaths, (unsigned long long)rm::kFastPathAllowanceUlps);
    std::printf("  fast double's error: at most %.3f ulp, at %a (0x%08x)\n", t.maxFastErrorUlps,
                rm::floatOfBits(t.maxFastErrorInput), t.maxFastErrorInput);
    std::printf("  closest to a rounding midpoint (distance in ulps of the float result):\n");
    for (size_t i = 0; i < t.hardCases.size() && i < options.hardShown; ++i) {
        const HardCase& h = t.hardCases[i];
        // Each line is printed as a C++ initializer of input and result bits, with the readable
        // values in a trailing comment. %a writes floats in hexadecimal, without decimal rounding.
        std::printf("    {0x%08xu, 0x%08xu},  // %-16a -> %-16a 2^%.1f, %s path\n", h.input,
                    h.result, rm::floatOfBits(h.input), rm::floatOfBits(h.result),
                    std::log2(h.distance), h.slowPath ? "slow" : "fast");
    }
    std::printf("  sample hash of MPFR's results (for the tests): 0x%016llxull\n",
                (unsigned long long)sampleHash(f));
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "cos") {
            options.functions.push_back(Function::Cos);
        } else if (a == "exp2") {
            options.functions.push_back(Function::Exp2);
        } else if (a.rfind("--threads=", 0) == 0) {
            options.threads = static_cast<unsigned>(std::strtoul(a.c_str() + 10, nullptr, 10));
        } else if (a.rfind("--stride=", 0) == 0) {
            options.stride = std::strtoull(a.c_str() + 9, nullptr, 10);
        } else if (a.rfind("--hard=", 0) == 0) {
            options.hardShown = std::strtoul(a.c_str() + 7, nullptr, 10);
        } else {
            return false;
        }
    }
    if (options.functions.empty()) options.functions = {Function::Cos, Function::Exp2};
    // strtoul and strtoull return 0 for text that is not a number, so this refuses such a thread
    // count or stride as well as a plain 0. A hardShown of 0 is accepted and lists no cases.
    return options.threads >= 1 && options.stride >= 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: murmelix_rounding_proof [cos] [exp2] [--threads=N] [--stride=N] "
                     "[--hard=N]\n");
        return 2;
    }
    std::printf("MPFR %s; fast-path allowance %llu ulps\n", mpfr_get_version(),
                (unsigned long long)rm::kFastPathAllowanceUlps);
    reportConstants();
    uint64_t differences = 0;
    for (Function f : options.functions) {
        const auto start = std::chrono::steady_clock::now();
        const Tally t = runExhaustive(f, options);
        // Covers the comparison alone; the sample hash is computed later, inside report.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        report(f, options, t, seconds);
        differences += t.differences;
    }
    // Exits with 0 when all results agree, 1 on any difference and, above, 2 for bad arguments, so
    // a script can tell them apart.
    return differences == 0 ? 0 : 1;
}
