/* tembril built with its own generator (the one it carries where the C library has no
   random()), loaded from its own folder: its choices must follow glibc's unseeded random(). */
#include "tembril_fixture.h"

#include <stdlib.h>

using namespace hostsim;

namespace {

/* Puts the folder of the own-generator build ahead of the normal build's in the search. */
struct OwnGeneratorFirst : ::testing::Environment {
    void SetUp() override { add_plugin_dir(OWN_GENERATOR_DIR); }
};
const auto *own_generator = ::testing::AddGlobalTestEnvironment(new OwnGeneratorFirst);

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

TEST_F(Tembril, TheOwnGeneratorFollowsGlibcsUnseededRandom)
{
    const int notes = 20000;
    send("record");
    advance(10);
    note(60, 100);
    send("stoprec");
    load(every_column());
    /* glibc's sequence as a process that never seeds it sees it, then glibc's generator put
       elsewhere: the normal build, which calls random(), would follow that instead */
    srandom(1);
    std::vector<int> expected{idx(60)};
    while ((int)expected.size() < notes) expected.push_back(choice_for(random()));
    srandom(4242);
    send("");
    advance(10. * (notes - 1));
    send("stop");
    std::vector<Played> played_notes = played();
    ASSERT_EQ(played_notes.size(), (size_t)notes);
    for (int i = 0; i < notes; i++)
        ASSERT_EQ(played_notes[(size_t)i].note, expected[(size_t)i] + 21) << "note " << i;
}

} // namespace
