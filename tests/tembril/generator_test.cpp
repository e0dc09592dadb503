/* The generator tembril carries for systems without random() (tembril_random.cpp, which its
   Windows build plays from) against glibc's unseeded random(), through a reference written
   here from the generator's definition: r[0] = 1, r[i] = 16807 r[i-1] mod 2^31-1 for i < 31,
   r[i] = r[i-31] for i < 34, then r[i] = r[i-31] + r[i-3] mod 2^32; value k is r[k+344] / 2.
   On Linux the reference is checked against random() itself. */
#include "pdconfig.h"
#include "tembril_sys.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <vector>

namespace {

/* glibc's TYPE_3 generator after srandom(1), the state random() starts in. */
struct GlibcReference {
    std::vector<uint32_t> r;
    size_t next = 344;
    GlibcReference()
    {
        r.push_back(1);
        for (int i = 1; i < 31; i++) r.push_back((uint32_t)((16807 * (int64_t)r[(size_t)i - 1]) % 2147483647));
        for (int i = 31; i < 34; i++) r.push_back(r[(size_t)i - 31]);
    }
    long operator()()
    {
        while (r.size() <= next) r.push_back(r[r.size() - 31] + r[r.size() - 3]);
        return (long)(r[next++] >> 1);
    }
};

/* The first values of an unseeded random() in glibc, as every program on it sees them. */
TEST(TembrilGlibcReference, BeginsAsGlibcsRandomBegins)
{
    const long first[] = {1804289383, 846930886, 1681692777, 1714636915, 1957747793,
                          424238335,  719885386, 1649760492, 596516649,  1189641421};
    GlibcReference reference;
    for (long value : first) EXPECT_EQ(reference(), value);
}

#if PDCONFIG_LINUX
TEST(TembrilGlibcReference, IsGlibcsRandom)
{
    srandom(1);
    GlibcReference reference;
    for (int i = 0; i < 1000000; i++) ASSERT_EQ(reference(), random()) << "value " << i;
}
#endif

/* Each test runs in a process of its own, so the generator starts unseeded. */
TEST(TembrilGenerator, TheOwnGeneratorFollowsGlibcsUnseededRandom)
{
    GlibcReference reference;
    for (int i = 0; i < 1000000; i++) ASSERT_EQ(tembril_copyrandom(), reference()) << "value " << i;
}

} // namespace
