/* tembril's choices against glibc's unseeded random(), through a reference written here from
   the generator's definition: r[0] = 1, r[i] = 16807 r[i-1] mod 2^31-1 for i < 31,
   r[i] = r[i-31] for i < 34, then r[i] = r[i-31] + r[i-3] mod 2^32; value k is r[k+344] / 2.
   On Linux the reference is checked against random() itself and against the build of tembril
   that carries its own generator; on Windows, where that generator ships, against the binary. */
#include "tembril_fixture.h"

#include <stdint.h>
#include <stdlib.h>

using namespace hostsim;

namespace {

using TembrilGenerator = Tembril;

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

#ifndef _WIN32
/* Puts the folder of the own-generator build ahead of the normal build's in the search. */
struct OwnGeneratorFirst : ::testing::Environment {
    void SetUp() override { add_plugin_dir(OWN_GENERATOR_DIR); }
};
const auto *own_generator = ::testing::AddGlobalTestEnvironment(new OwnGeneratorFirst);

TEST(TembrilGlibcReference, IsGlibcsRandom)
{
    srandom(1);
    GlibcReference reference;
    for (int i = 0; i < 1000000; i++) ASSERT_EQ(reference(), random()) << "value " << i;
}
#endif

/* Every row: all 88 columns with weight 1 and a delay of 10 ms, so that each choice shows
   where its random() value fell in 88 equal parts of the range. */
CellLines every_column()
{
    CellLines lines;
    for (int i = 0; i < 88; i++)
        for (int j = 0; j < 88; j++) lines[{i, j}] = "10 50 1 90";
    return lines;
}

/* The column chosen from such a row for the random() value r: the draw rounded to single
   precision, then the walk that subtracts 1 per column until nothing is left. */
int choice_for(long r)
{
    float draw = (float)(88. * (double)r * 4.6565663091170446e-10);
    double remainder = draw;
    int k = 0;
    while (k < 87 && remainder - 1 > 0) remainder -= 1, k++;
    return k;
}

/* Each test runs in a process of its own, so the plug-in's generator starts unseeded. */
TEST_F(TembrilGenerator, TheOwnGeneratorFollowsGlibcsUnseededRandom)
{
    const int notes = 20000;
    send("record");
    advance(10);
    note(60, 100);
    send("stoprec");
    load(every_column());
    GlibcReference reference;
    std::vector<int> expected{idx(60)};
    while ((int)expected.size() < notes) expected.push_back(choice_for(reference()));
#ifndef _WIN32
    /* glibc's own generator put elsewhere: the normal build, which calls random(), would
       follow that instead */
    srandom(4242);
#endif
    send("");
    advance(10. * (notes - 1));
    send("stop");
    std::vector<Played> played_notes = played();
    ASSERT_EQ(played_notes.size(), (size_t)notes);
    for (int i = 0; i < notes; i++)
        ASSERT_EQ(played_notes[(size_t)i].note, expected[(size_t)i] + 21) << "note " << i;
}

} // namespace
