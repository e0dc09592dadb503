/* zarvel's heap use: list messages accepted at several sizes and refused in every way, over
   arrays resized between them, and stray messages. */
#include "alloc_fixture.h"

#include <math.h>

using namespace hostsim;
using alloc_test::HeapUse;

namespace {

using ZarvelHeapUse = HeapUse;

/* Two sinusoids' worth of bins and a little of everything else, in re and im of n points. */
void spectrum(int n)
{
    std::vector<t_float> re((size_t)n), im((size_t)n);
    for (int k = 0; k < n; k++) {
        re[(size_t)k] = (t_float)(1e-3 * sin(k * 0.7));
        im[(size_t)k] = (t_float)(1e-3 * cos(k * 1.3));
    }
    re[(size_t)n / 8] = 1;
    re[(size_t)n / 4] = 0.5f;
    im[(size_t)n / 4 + 1] = 0.25f;
    array_set("re", re);
    array_set("im", im);
}

TEST_F(ZarvelHeapUse, ZarvelNeverAllocates)
{
    t_pd *z = create("zarvel", "", "z");
    ASSERT_NE(z, nullptr);
    array_new("re", 8);
    array_new("im", 8);
    array_new("f", 16);
    array_new("a", 16);
    array_new("words", 64, false);
    for (int n : {8, 12, 64, 1024, 65536}) {
        array_resize("re", n);
        array_resize("im", n);
        spectrum(n);
        std::string size = std::to_string(n);
        quiet(z, {("list " + size + " re im 16 f a").c_str(), ("list " + size + " re im 1 f a").c_str(),
                  ("list " + size + " re im 16 a a").c_str(), ("list " + size + " re im 17 f a").c_str(),
                  ("list " + size + " re words 4 f a").c_str(), ("list " + size + " re im 4 f nothing").c_str(),
                  ("list " + size + " re 5 4 f a").c_str(), ("list " + size + " re im #nan f a").c_str()});
    }
    quiet(z, {"list 7 re im 4 f a", "list", "", "8", "list #inf re im 4 f a", "list 1e12 re im 4 f a", "foo 1 2",
              "symbol re"});
}

} // namespace
