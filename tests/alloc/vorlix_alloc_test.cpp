/* vorlix's heap use: every message of its table, and stray ones, in every state, with the
   ticks of each glide pattern and of a skew, and messages sent back from inside an emission. */
#include "alloc_fixture.h"

using namespace hostsim;
using alloc_test::HeapUse;

namespace {

using VorlixHeapUse = HeapUse;

TEST_F(VorlixHeapUse, VorlixNeverAllocatesAfterCreation)
{
    t_pd *v = create("vorlix", "8", "v");
    ASSERT_NE(v, nullptr);
    /* downstream sends messages back while vorlix emits, one level deep */
    bool inside = false;
    long pairs = 0;
    on_outlet(v, 0, [v, &inside, &pairs](const Event &e) {
        pairs++;
        if (inside) return;
        inside = true;
        if (e.value() == 3) send(v, "set 50 52 54 56 58 60 62 64");
        if (e.value() == 5) send(v, "");
        inside = false;
    });
    for (int round = 0; round < 3; round++) {
        quiet(v, {"", "print", "set 60 62 0 65 67 69 71 73 75 77", "print", "mode 1", "61", "61", "0", "set 60 0 62",
                  "63", "mode 2", "mode #nan", "mode 0", "70", "set", "set foo 60", "stop"});
        quiet(v, {"slide 1 100 70 72 74 76 78 80 82 84"});
        ticks(1000, 5);
        quiet(v, {"set 60 61 62 0 64 65 66 67", "slide 2 40 70 71 72 73 74 75 76 77"});
        ticks(400, 15);
        quiet(v, {"slide 3 200 80 #inf #-inf 0 84 85 86 87"});
        ticks(300, 25);
        quiet(v, {"skew 12.5"});
        ticks(200, 12.5);
        quiet(v, {"skew #inf", "skew #nan", "skew -5", "slide 3 1e12 60", "slide #nan #nan 60", "slide 1", "slide x 1 2",
                  "slide 2.7 9.99 1 2 3"});
        ticks(100, 1);
        quiet(v, {"stop", "gliss 1 2", "list", "symbol x", "1 2 3", "bang"});
    }
    EXPECT_GT(pairs, 500) << "the glides ran";
}

/* All 48 voices, the most a bank holds, through each pattern. */
TEST_F(VorlixHeapUse, VorlixWithEveryVoiceNeverAllocates)
{
    t_pd *v = create("vorlix", "48", "v");
    ASSERT_NE(v, nullptr);
    std::string pitches = "set", targets = "";
    for (int i = 0; i < 48; i++) pitches += " " + std::to_string(40 + i), targets += " " + std::to_string(80 - i);
    for (int mode = 1; mode <= 3; mode++) {
        EXPECT_NO_HEAP(send(v, pitches)) << mode;
        EXPECT_NO_HEAP(send(v, "slide " + std::to_string(mode) + " 20" + targets)) << mode;
        clear_events();
        ticks(2000, 25);
    }
    quiet(v, {"skew 5", "print"});
    ticks(400, 5);
}

} // namespace
