/* Checks every help patch as Pd would meet it: well-formed records, only vanilla classes and
   the plug-in, connections within the real inlet and outlet counts, a legible layout, meta and
   reference sections, and message boxes that the loaded plug-in accepts. */
#include "hostsim.h"
#include "temp_dir.h"
#include "pdpatch.h"
#include "vanilla.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using namespace pdpatch;

namespace {

struct HelpCase {
    std::string name;
    std::vector<std::string> selectors; /* every message the object answers */
    int inlets, outlets;                /* what the documented object has */
};

const std::vector<HelpCase> kCases = {
    {"vorlix", {"bang", "float", "set", "slide", "skew", "mode", "stop", "print"}, 1, 2},
    {"tembril",
     {"bang", "float", "list", "stop", "record", "stoprec", "clear", "resttime", "set", "maxdiff",
      "restart", "write", "read", "print"},
     2, 3},
    {"zarvel", {"list"}, 1, 0},
};

void PrintTo(const HelpCase &c, std::ostream *os)
{
    *os << c.name;
}

std::string help_path(const std::string &name)
{
    return std::string(SOURCE_DIR) + "/" + name + "/" + name + "-help.pd";
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* The selector a message box's message arrives with, as Pd forms it. */
std::string selector_of(const std::vector<std::string> &msg)
{
    if (msg.empty()) return "bang";
    if (!Atom{msg[0]}.number()) return msg[0];
    return msg.size() == 1 ? "float" : "list";
}

/* The messages a click on the box sends out of its outlet: its atoms up to the first
   semicolon (the rest goes to named receivers), split at commas. */
std::vector<std::vector<std::string>> outlet_messages(const Box &b)
{
    std::vector<std::vector<std::string>> out(1);
    for (const std::string &t : b.text) {
        if (t == ";") break;
        if (t == ",") out.emplace_back();
        else out.back().push_back(t);
    }
    return out;
}

std::string args_of(const Box &b)
{
    std::string s;
    for (size_t i = 1; i < b.text.size(); i++) s += (i > 1 ? " " : "") + b.text[i];
    return s;
}

class HelpPatch : public ::testing::TestWithParam<HelpCase> {
protected:
    static void SetUpTestSuite()
    {
        static bool added = false;
        if (!added) hostsim::add_plugin_dir(PLUGIN_DIR);
        added = true;
    }
    void SetUp() override
    {
        hostsim::reset();
        patch = read(help_path(GetParam().name));
        ASSERT_TRUE(patch.top) << "no patch read from " << help_path(GetParam().name);
    }
    void TearDown() override { hostsim::reset(); }

    bool is_plugin(const Box &b) const
    {
        return b.kind == BoxKind::Object && b.cls() == GetParam().name;
    }

    /* Inlets and outlets of a box: the plug-in's from the loaded binary, the rest from the
       vanilla table or the box's own kind. */
    bool counts(const Box &b, vanilla::Counts *c)
    {
        switch (b.kind) {
        case BoxKind::Message:
        case BoxKind::Atom: *c = {1, 1}; return true;
        case BoxKind::Comment:
        case BoxKind::Graph: *c = {0, 0}; return true;
        case BoxKind::Subpatch: {
            *c = {0, 0};
            for (const Box &in : b.inner->boxes) {
                if (in.cls() == "inlet" || in.cls() == "inlet~") c->inlets++;
                if (in.cls() == "outlet" || in.cls() == "outlet~") c->outlets++;
            }
            return true;
        }
        case BoxKind::Object:
            if (!is_plugin(b)) return vanilla::counts(b.text, c);
            t_pd *x = hostsim::create(b.cls(), args_of(b));
            if (!x) return false;
            *c = {hostsim::inlet_count(x), hostsim::outlet_count(x)};
            hostsim::destroy(x);
            return true;
        }
        return false;
    }

    Patch patch;
};

TEST_P(HelpPatch, RecordsAreWellFormedAndTerminated)
{
    for (const std::string &e : patch.errors) ADD_FAILURE() << e;
    std::string text = slurp(help_path(GetParam().name));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.substr(text.find_last_not_of(" \n"), 1), ";") << "the file must end with a record";
}

TEST_P(HelpPatch, OnlyVanillaClassesAndThePlugin)
{
    int plugins = 0;
    for (const Canvas *c : canvases(patch))
        for (const Box &b : c->boxes) {
            if (b.kind != BoxKind::Object) continue;
            if (is_plugin(b)) plugins++;
            else EXPECT_TRUE(vanilla::known(b.cls())) << "line " << b.line << ": [" << b.joined() << "]";
        }
    EXPECT_GE(plugins, 1) << "the help patch never shows [" << GetParam().name << "]";
}

TEST_P(HelpPatch, ConnectionsJoinExistingBoxesWithinTheirCounts)
{
    for (const Canvas *c : canvases(patch))
        for (const Connection &k : c->connections) {
            int n = (int)c->boxes.size();
            if (k.from < 0 || k.from >= n || k.to < 0 || k.to >= n) {
                ADD_FAILURE() << "line " << k.line << ": connects a box that does not exist";
                continue;
            }
            const Box &from = c->boxes[k.from], &to = c->boxes[k.to];
            vanilla::Counts cf{}, ct{};
            ASSERT_TRUE(counts(from, &cf)) << "line " << from.line << ": no counts for [" << from.joined() << "]";
            ASSERT_TRUE(counts(to, &ct)) << "line " << to.line << ": no counts for [" << to.joined() << "]";
            EXPECT_LT(k.outlet, cf.outlets) << "line " << k.line << ": outlet " << k.outlet << " of [" << from.joined() << "]";
            EXPECT_LT(k.inlet, ct.inlets) << "line " << k.line << ": inlet " << k.inlet << " of [" << to.joined() << "]";
            EXPECT_GE(std::min(k.outlet, k.inlet), 0) << "line " << k.line;
        }
}

TEST_P(HelpPatch, PluginBoxHasTheDocumentedInletsAndOutletsAllInUse)
{
    const Canvas &top = *patch.top;
    for (const Box &b : top.boxes) {
        if (!is_plugin(b)) continue;
        vanilla::Counts c{};
        ASSERT_TRUE(counts(b, &c)) << "the plug-in did not load or create: [" << b.joined() << "]";
        EXPECT_EQ(c.inlets, GetParam().inlets);
        EXPECT_EQ(c.outlets, GetParam().outlets);
        std::set<int> fed, used;
        for (const Connection &k : top.connections) {
            if (k.to == b.index) fed.insert(k.inlet);
            if (k.from == b.index) used.insert(k.outlet);
        }
        EXPECT_EQ((int)fed.size(), c.inlets) << "some inlet of [" << b.joined() << "] gets nothing";
        EXPECT_EQ((int)used.size(), c.outlets) << "some outlet of [" << b.joined() << "] goes nowhere";
    }
}

TEST_P(HelpPatch, BoxesDoNotOverlapAndWiresFlowDown)
{
    for (const Canvas *c : canvases(patch)) {
        for (size_t i = 0; i < c->boxes.size(); i++)
            for (size_t j = i + 1; j < c->boxes.size(); j++) {
                const Box &a = c->boxes[i], &b = c->boxes[j];
                EXPECT_FALSE(extent(a, c->font).overlaps(extent(b, c->font)))
                    << "lines " << a.line << " and " << b.line << " overlap: [" << a.joined().substr(0, 40)
                    << "] [" << b.joined().substr(0, 40) << "]";
            }
        for (const Connection &k : c->connections) {
            if (k.from >= (int)c->boxes.size() || k.to >= (int)c->boxes.size()) continue;
            Rect from = extent(c->boxes[k.from], c->font), to = extent(c->boxes[k.to], c->font);
            EXPECT_GE(to.y0, from.y1) << "line " << k.line << ": the wire does not run downward";
        }
    }
}

TEST_P(HelpPatch, NumbersInTextShowAsWritten)
{
    /* Pd keeps numbers as floats and shows them with %g: "10." would show as "10". */
    for (const Canvas *c : canvases(patch))
        for (const Box &b : c->boxes) {
            if (b.kind != BoxKind::Comment && b.kind != BoxKind::Message) continue;
            for (const std::string &t : b.text) {
                if (!Atom{t}.number()) continue;
                char shown[64];
                snprintf(shown, sizeof shown, "%g", strtod(t.c_str(), nullptr));
                EXPECT_EQ(t, shown) << "line " << b.line;
            }
        }
}

TEST_P(HelpPatch, MetaAndReferenceSections)
{
    const Box *meta = subpatch(*patch.top, "meta");
    ASSERT_TRUE(meta) << "no [pd meta]";
    EXPECT_FALSE(meta_field(*meta->inner, "DESCRIPTION").empty());
    EXPECT_EQ(meta_field(*meta->inner, "LICENSE"), "BSD-3-Clause");
    EXPECT_EQ(meta_field(*meta->inner, "VERSION"), PROJECT_VERSION);
    EXPECT_EQ(meta_field(*meta->inner, "AUTHOR"), "the pdtrio developers");

    const Box *ref = subpatch(*patch.top, "reference");
    ASSERT_TRUE(ref) << "no [pd reference]";
    std::set<std::string> words;
    for (const Box &b : ref->inner->boxes)
        for (const std::string &t : b.text) words.insert(t);
    for (const std::string &sel : GetParam().selectors)
        EXPECT_TRUE(words.count(sel)) << "the reference never names '" << sel << "'";
    EXPECT_TRUE(words.count("Outlets:") || words.count("outlets:") || GetParam().outlets == 0);
}

TEST_P(HelpPatch, EveryMessageBoxWiredToThePluginIsAccepted)
{
    std::string scratch = temp_dir_new("ship-help");
    ASSERT_FALSE(scratch.empty());
    hostsim::set_patch_dir(scratch); /* where `write` puts its file */
    for (const Canvas *c : canvases(patch))
        for (const ArrayDef &a : c->arrays) hostsim::array_new(a.name, a.size);

    std::set<std::string> shown;
    const Canvas &top = *patch.top;
    for (const Box &obj : top.boxes) {
        if (!is_plugin(obj)) continue;
        t_pd *x = hostsim::create(obj.cls(), args_of(obj));
        ASSERT_TRUE(x) << "cannot create [" << obj.joined() << "]";
        for (const Box &msg : top.boxes) {
            if (msg.kind != BoxKind::Message) continue;
            for (const Connection &k : top.connections) {
                if (k.from != msg.index || k.to != obj.index) continue;
                for (const std::vector<std::string> &m : outlet_messages(msg)) {
                    std::string text;
                    for (const std::string &t : m) text += (text.empty() ? "" : " ") + t;
                    hostsim::clear_events();
                    hostsim::send(x, k.inlet, text);
                    hostsim::advance(100);
                    for (const hostsim::Event &e : hostsim::events()) {
                        EXPECT_EQ(e.text.find("no method"), std::string::npos) << "line " << msg.line << ": " << e.text;
                        EXPECT_EQ(e.text.find("Bad arguments"), std::string::npos) << "line " << msg.line << ": " << e.text;
                    }
                    if (k.inlet == 0) shown.insert(selector_of(m));
                }
            }
        }
    }
    EXPECT_EQ(hostsim::host_errors(), 0);
    for (const std::string &sel : GetParam().selectors)
        EXPECT_TRUE(shown.count(sel)) << "no message box sends '" << sel << "' to the object";
    hostsim::reset();
    temp_dir_remove(scratch);
}

TEST_P(HelpPatch, SitsBesideTheBuiltBinary)
{
    const std::string name = GetParam().name;
    std::string built = std::string(PLUGIN_DIR) + "/" + name + "/" + name + "-help.pd";
    EXPECT_EQ(slurp(built), slurp(help_path(name))) << built << " differs from the source";
    std::string binary = std::string(PLUGIN_DIR) + "/" + name + "/" + name + PLUGIN_EXTENSION;
    EXPECT_TRUE(std::ifstream(binary).good()) << binary << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Help, HelpPatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HelpCase> &i) { return i.param.name; });

} // namespace
