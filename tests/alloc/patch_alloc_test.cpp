/* The three plug-ins in one patch: vorlix's glides play notes into tembril, which learns and
   plays them back, and every note tembril plays makes zarvel look for peaks.  Nothing is
   allocated once the patch is built. */
#include "alloc_fixture.h"

#include <math.h>

using namespace hostsim;
using alloc_test::HeapUse;

namespace {

using PatchHeapUse = HeapUse;

TEST_F(PatchHeapUse, APatchOfAllThreeRunsWithoutTheHeap)
{
    t_pd *v = create("vorlix", "4", "v");
    t_pd *t = create("tembril", "", "t");
    t_pd *z = create("zarvel", "", "z");
    ASSERT_TRUE(v && t && z);
    array_new("re", 4096);
    array_new("im", 4096);
    array_new("f", 8);
    array_new("a", 8);
    std::vector<t_float> re(4096);
    for (int k = 0; k < 4096; k++) re[(size_t)k] = (t_float)(k % 97 == 0 ? 1 : 1e-4 * sin(k));
    array_set("re", re);
    connect(v, 1, t, 0); /* each pitch vorlix sends is a note for tembril */
    const std::vector<t_atom> look = parse_atoms("4096 re im 8 f a");
    int looks = 0;
    on_outlet(t, 0, [z, &look, &looks](const Event &) {
        send(z, 0, &s_list, look);
        looks++;
    });

    quiet(t, {"100"}, 1);
    quiet(t, {"record", "restart 1"});
    quiet(v, {"set 60 64 67 72", "slide 1 200 62 65 69 74"});
    ticks(1000, 25);
    quiet(v, {"slide 2 100 55 59 62 0", "skew 40"});
    ticks(1000, 5);
    quiet(t, {"stoprec", ""});
    ticks(5000, 50);
    quiet(v, {"slide 3 500 70 71 72 73"});
    ticks(2000, 25);
    EXPECT_GT(looks, 10) << "tembril played what it learnt";
    EXPECT_NE(array_values("f")[0], 0) << "zarvel found peaks";
}

} // namespace
