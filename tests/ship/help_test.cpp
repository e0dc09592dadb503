/* Checks every help patch as Pd would meet it: well-formed records, only vanilla classes and
   the plug-ins, connections within the real inlet and outlet counts, a legible layout inside
   each window, meta, reference and see-also sections, message boxes that the loaded plug-in
   accepts and that do what they say when clicked from the top down, and the README's picture
   of the patch. */
#include "host_fixture.h"
#include "hostsim.h"
#include "temp_dir.h"
#include "helpports.h"
#include "pdlayout.h"
#include "pdpatch.h"
#include "vanilla.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

using namespace pdpatch;
using pdlayout::extent;
using pdlayout::Rect;

namespace {

struct HelpCase {
    std::string name;
    std::vector<std::string> selectors; /* every message the object answers */
    int inlets, outlets;                /* what the documented object has */
    std::vector<std::string> see_also;  /* the vanilla objects it works with */
};

const std::vector<HelpCase> kCases = {
    {"vorlix", {"bang", "float", "set", "slide", "skew", "mode", "stop", "print"}, 1, 2,
     {"line", "mtof", "poly"}},
    {"tembril",
     {"bang", "float", "list", "stop", "record", "stoprec", "clear", "resttime", "set", "maxdiff",
      "restart", "write", "read", "print"},
     2, 3, {"makenote", "notein", "noteout"}},
    {"zarvel", {"list"}, 1, 0, {"rfft~", "tabsend~", "array define"}},
};

bool is_library_object(const std::string &cls)
{
    for (const HelpCase &c : kCases)
        if (c.name == cls) return true;
    return false;
}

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

/* Every box of the patch that Pd would draw outside the window of its canvas. */
std::vector<std::string> boxes_outside_window(const Patch &p)
{
    std::vector<std::string> problems;
    for (const Canvas *c : canvases(p)) {
        if (c->boxes.empty()) continue;
        if (c->win_w <= 0 || c->win_h <= 0) problems.push_back("canvas '" + c->name + "' has no window size");
        for (const Box &b : c->boxes) {
            Rect r = extent(b, c->font);
            if (r.inside(c->win_w, c->win_h)) continue;
            std::ostringstream os;
            os << "line " << b.line << ": [" << b.joined().substr(0, 40) << "] spans " << r.x0 << "," << r.y0 << " to "
               << r.x1 << "," << r.y1 << ", outside the " << c->win_w << "x" << c->win_h << " window of canvas '"
               << c->name << "'";
            problems.push_back(os.str());
        }
    }
    return problems;
}

/* Every wire that passes through a box other than the two it joins. */
std::vector<std::string> wires_crossing_boxes(const Patch &p)
{
    std::vector<std::string> problems;
    for (const Canvas *c : canvases(p))
        for (const Connection &k : c->connections) {
            pdlayout::Wire w;
            if (!pdlayout::wire(*c, k, help_ports, &w)) {
                problems.push_back("line " + std::to_string(k.line) + ": no wire can be drawn for this connection");
                continue;
            }
            for (const Box &b : c->boxes) {
                if (b.index == k.from || b.index == k.to || !pdlayout::crosses(w.from, w.to, extent(b, c->font))) continue;
                problems.push_back("line " + std::to_string(k.line) + ": the wire from [" +
                                   c->boxes[k.from].joined().substr(0, 30) + "] to [" + c->boxes[k.to].joined().substr(0, 30) +
                                   "] crosses line " + std::to_string(b.line) + ": [" + b.joined().substr(0, 40) + "]");
            }
        }
    return problems;
}

class HelpPatch : public HostTest, public ::testing::WithParamInterface<HelpCase> {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        patch = read(help_path(GetParam().name));
        ASSERT_TRUE(patch.top) << "no patch read from " << help_path(GetParam().name);
    }

    bool is_plugin(const Box &b) const
    {
        return b.kind == BoxKind::Object && b.cls() == GetParam().name;
    }

    /* Inlets and outlets of a box, the plug-ins' from the loaded binaries. */
    bool counts(const Box &b, vanilla::Counts *c)
    {
        pdlayout::Ports p;
        if (!help_ports(b, &p)) return false;
        *c = {p.inlets, p.outlets};
        return true;
    }

    pdlayout::PortsOf ports() const { return help_ports; }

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
            else EXPECT_TRUE(vanilla::known(b.cls()) || is_library_object(b.cls()))
                << "line " << b.line << ": [" << b.joined() << "]";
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

TEST_P(HelpPatch, BoxesLieInsideTheirCanvasWindow)
{
    for (const std::string &problem : boxes_outside_window(patch)) ADD_FAILURE() << problem;
}

TEST_P(HelpPatch, WiresCrossNoBox)
{
    for (const std::string &problem : wires_crossing_boxes(patch)) ADD_FAILURE() << problem;
}

/* The two checks above on broken copies of each help patch: one with a message box moved
   below its window, one with a comment laid across the first wire of the top canvas. */
TEST_P(HelpPatch, LayoutChecksCatchABoxOutsideItsWindowAndAWireAcrossABox)
{
    std::string text = slurp(help_path(GetParam().name));
    std::string scratch = temp_dir_new("ship-help-broken");
    ASSERT_FALSE(scratch.empty());

    /* the first message box, moved 10 pixels below the bottom of the window */
    size_t at = text.find("\n#X msg ");
    ASSERT_NE(at, std::string::npos);
    size_t x_end = text.find(' ', at + 9), y_end = text.find(' ', x_end + 1);
    std::string moved = text.substr(0, x_end + 1) + std::to_string(patch.top->win_h + 10) + text.substr(y_end);
    std::string path = scratch + "/moved.pd";
    std::ofstream(path, std::ios::binary) << moved;
    std::vector<std::string> outside = boxes_outside_window(read(path));
    ASSERT_EQ(outside.size(), 1u) << "the moved box is not reported alone";
    EXPECT_NE(outside[0].find("outside the"), std::string::npos) << outside[0];

    /* the reference subpatch's window cut to 100 pixels high: its lower lines fall out of
       that window, which is the subpatch's own, not the top canvas's */
    size_t ref = text.find(" reference 0;\n");
    ASSERT_NE(ref, std::string::npos);
    size_t h_start = text.rfind(' ', ref - 1) + 1;
    std::string cut = text.substr(0, h_start) + "100" + text.substr(ref);
    path = scratch + "/cut.pd";
    std::ofstream(path, std::ios::binary) << cut;
    outside = boxes_outside_window(read(path));
    ASSERT_FALSE(outside.empty()) << "the reference subpatch's lines below its window are not reported";
    for (const std::string &problem : outside)
        EXPECT_NE(problem.find("window of canvas 'reference'"), std::string::npos) << problem;

    /* a comment whose middle lies on the middle of the first wire */
    ASSERT_FALSE(patch.top->connections.empty());
    pdlayout::Wire w;
    ASSERT_TRUE(pdlayout::wire(*patch.top, patch.top->connections[0], ports(), &w));
    int mx = (w.from.x + w.to.x) / 2, my = (w.from.y + w.to.y) / 2;
    std::string across = text + "#X text " + std::to_string(mx - 10) + " " + std::to_string(my - 8) + " in the way;\n";
    path = scratch + "/across.pd";
    std::ofstream(path, std::ios::binary) << across;
    Patch broken = read(path);
    EXPECT_TRUE(broken.errors.empty());
    std::vector<std::string> crossing = wires_crossing_boxes(broken);
    ASSERT_FALSE(crossing.empty()) << "the comment across the first wire is not reported";
    for (const std::string &problem : crossing) EXPECT_NE(problem.find("[in the way]"), std::string::npos) << problem;
    temp_dir_remove(scratch);
}

TEST_P(HelpPatch, ThePictureInTheReadmeShowsThisPatch)
{
    const std::string name = GetParam().name;
    std::string picture = std::string(SOURCE_DIR) + "/doc/" + name + "-help.svg";
    std::string drawn = pdlayout::svg(*patch.top, ports());
    EXPECT_TRUE(slurp(picture) == drawn)
        << picture << " no longer shows " << help_path(name)
        << ": redraw it with cmake --build BUILD --target help-pictures";
    EXPECT_NE(slurp(std::string(SOURCE_DIR) + "/README.md").find("doc/" + name + "-help.svg"), std::string::npos)
        << "the README does not show " << picture;
}

TEST_P(HelpPatch, SeeAlsoTheOtherObjectsAndTheVanillaOnes)
{
    const Canvas &top = *patch.top;
    bool line = false;
    std::set<std::string> shown;
    for (const Box &b : top.boxes) {
        if (b.kind == BoxKind::Comment && b.text.size() >= 2 && b.text[0] == "see" && b.text[1] == "also:") line = true;
        if (b.kind == BoxKind::Object && !is_plugin(b)) shown.insert(b.joined());
    }
    EXPECT_TRUE(line) << "no 'see also:' comment";
    std::vector<std::string> wanted = GetParam().see_also;
    for (const HelpCase &c : kCases)
        if (c.name != GetParam().name) wanted.push_back(c.name);
    for (const std::string &w : wanted) EXPECT_TRUE(shown.count(w)) << "see also [" << w << "] is missing";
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
    EXPECT_EQ(meta_field(*meta->inner, "LIBRARY"), "pdtrio");
    EXPECT_FALSE(meta_field(*meta->inner, "WEBSITE").empty());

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

/* A user reads a help patch from the top down and clicks each message box in turn, waiting a
   while after each (wait_ms for the box's text): what a box's comment promises must happen
   then too, not only when the box is clicked alone. The boxes wired to the plug-in, sorted by
   height, each with the events its click caused until the next click. */
struct Clicked {
    std::string box;
    std::vector<hostsim::Event> events;
};

std::vector<Clicked> click_top_to_bottom(const std::string &name, const std::function<double(const std::string &)> &wait_ms)
{
    std::vector<Clicked> out;
    Patch patch = read(help_path(name));
    if (!patch.top) return out;
    const Canvas &top = *patch.top;
    const Box *obj = nullptr;
    for (const Box &b : top.boxes)
        if (b.kind == BoxKind::Object && b.cls() == name) obj = &b;
    if (!obj) return out;
    std::vector<std::pair<const Box *, int>> boxes; /* box, inlet */
    for (const Connection &k : top.connections)
        if (k.to == obj->index && top.boxes[k.from].kind == BoxKind::Message) boxes.push_back({&top.boxes[k.from], k.inlet});
    std::stable_sort(boxes.begin(), boxes.end(), [](const auto &a, const auto &b) { return a.first->y < b.first->y; });

    t_pd *x = hostsim::create(name, args_of(*obj));
    if (!x) return out;
    for (const auto &[box, inlet] : boxes) {
        hostsim::clear_events();
        for (const std::vector<std::string> &m : outlet_messages(*box)) {
            std::string text;
            for (const std::string &t : m) text += (text.empty() ? "" : " ") + t;
            hostsim::send(x, inlet, text);
        }
        hostsim::advance(wait_ms(box->joined()));
        out.push_back({box->joined(), hostsim::take_events()});
    }
    return out;
}

/* The clicks happen in a patch folder the user can write, for `write`. */
struct HelpClicks : HostTest {
    HelpClicks() { patch_dir_prefix = "ship-help-clicks"; }
};

/* The pitches each voice sent, in order. */
std::vector<std::vector<double>> pitches_by_voice(const std::vector<hostsim::Event> &events, int voices)
{
    std::vector<std::vector<double>> by(voices);
    double pitch = 0;
    for (const hostsim::Event &e : events) {
        if (e.kind != hostsim::Kind::Outlet) continue;
        if (e.outlet == 1) pitch = e.value();
        else if (e.value() >= 0 && e.value() < voices) by[(int)e.value()].push_back(pitch);
    }
    return by;
}

/* vorlix's help, two seconds between clicks (every glide of the patch is over by then): each
   slide moves every voice, the skew sends every voice once, and the number after mode 1
   finds a silent voice and goes out. */
TEST_F(HelpClicks, VorlixBoxesDoWhatTheirCommentsSayClickedTopToBottom)
{
    std::vector<Clicked> clicks = click_top_to_bottom("vorlix", [](const std::string &) { return 2000.0; });
    ASSERT_FALSE(clicks.empty());
    int slides = 0, skews = 0, numbers = 0;
    for (const Clicked &c : clicks) {
        std::vector<std::vector<double>> by = pitches_by_voice(c.events, 3);
        for (const hostsim::Event &e : c.events)
            EXPECT_NE(e.kind, hostsim::Kind::Error) << "[" << c.box << "]: " << e.text;
        if (c.box.find("slide") != std::string::npos) {
            slides++;
            for (int v = 0; v < 3; v++) {
                std::set<double> distinct(by[v].begin(), by[v].end());
                EXPECT_GE(distinct.size(), 2u) << "[" << c.box << "] does not move voice " << v;
            }
        } else if (c.box.rfind("skew", 0) == 0) {
            skews++;
            for (int v = 0; v < 3; v++)
                EXPECT_EQ(by[v].size(), 1u) << "[" << c.box << "] does not send voice " << v << " once";
        } else if (Atom{c.box}.number()) {
            numbers++;
            EXPECT_EQ(by[0], std::vector<double>{std::stod(c.box)}) << "[" << c.box << "] does not take voice 0";
        }
    }
    EXPECT_EQ(slides, 3);
    EXPECT_EQ(skews, 1);
    EXPECT_EQ(numbers, 1);
}

/* tembril's help, half a second between clicks (the two note-ons a second apart, within the
   2 s that link two notes) and three seconds of listening after bang: bang plays what the
   boxes above it taught, the first note at once and the second a second later, and no box
   gives an error line. */
TEST_F(HelpClicks, TembrilBoxesDoWhatTheirCommentsSayClickedTopToBottom)
{
    std::vector<Clicked> clicks =
        click_top_to_bottom("tembril", [](const std::string &box) { return box == "bang" ? 3000.0 : 500.0; });
    ASSERT_FALSE(clicks.empty());
    bool played = false;
    for (size_t i = 0; i < clicks.size(); i++) {
        const Clicked &c = clicks[i];
        for (const hostsim::Event &e : c.events)
            EXPECT_TRUE(e.kind != hostsim::Kind::Error && e.kind != hostsim::Kind::ObjectError)
                << "[" << c.box << "]: " << e.text;
        if (c.box != "bang") continue;
        played = true;
        std::vector<double> notes, times;
        for (const hostsim::Event &e : c.events)
            if (e.kind == hostsim::Kind::Outlet && e.outlet == 0) {
                notes.push_back(e.value());
                times.push_back(e.ms - c.events.front().ms);
            }
        EXPECT_EQ(notes, (std::vector<double>{60, 64})) << "[bang] does not play the notes taught above it";
        EXPECT_EQ(times, (std::vector<double>{0, 1000}));
    }
    EXPECT_TRUE(played);
}

INSTANTIATE_TEST_SUITE_P(Help, HelpPatch, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HelpCase> &i) { return i.param.name; });

} // namespace
