/* Loading as the real host does: which of several binaries of one class is opened, and the
   setup function of a class named NAME~. Each case runs pdrun on a fresh folder of copies. */
#include "temp_dir.h"

#include <m_pd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

/* The extensions of the target this suite is built for, as the real host names them, and
   the generic one a 32-bit build tries after the CPU-specific one. */
#if defined(_WIN64)
const std::string cpu32 = ".m_amd64", cpu64 = ".windows-amd64-64.dll", generic = ".dll";
#else
const std::string generic = ".pd_linux";
#endif
#if defined(_WIN64)
#elif defined(__x86_64__)
const std::string cpu32 = ".l_amd64", cpu64 = ".linux-amd64-64.so";
#elif defined(__aarch64__)
const std::string cpu32 = ".l_arm64", cpu64 = ".linux-arm64-64.so";
#elif defined(__arm__)
const std::string cpu32 = ".l_arm", cpu64 = ".linux-armv7-64.so";
#endif
/* Every extension the host tries, in its order. */
#if PD_FLOATSIZE == 64
const std::vector<std::string> extensions = {cpu64};
#elif defined(_WIN32)
const std::vector<std::string> extensions = {cpu32, ".dll"};
#else
const std::vector<std::string> extensions = {cpu32, ".pd_linux", ".so"};
#endif

/* The files the host tries for a class in one directory, as a failed create lists them. */
std::string tried(const std::string &dir, const std::string &cls)
{
    std::string list;
    for (const std::string &ext : extensions)
        list += (list.empty() ? "" : ", ") + dir + "/" + cls + ext + ", " + dir + "/" + cls + "/" + cls + ext;
    return list;
}

/* How often `part` occurs in `text`. */
int count(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

void copy_file(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

#ifdef _WIN32
/* cmd.exe's form of a name: backslashes, in double quotes. */
std::string quoted(std::string path)
{
    for (char &c : path)
        if (c == '/') c = '\\';
    return "\"" + path + "\"";
}

/* The names the plug-in reports carry the drive ("Z:/tmp/..."), and cmd.exe hands the
   script's name on with backslashes; the tests' own names have neither. */
std::string without_drives(std::string text)
{
    for (char &c : text)
        if (c == '\\') c = '/';
    for (size_t at = text.find(":/"); at != std::string::npos; at = text.find(":/", at))
        if (at > 0 && isalpha((unsigned char)text[at - 1]) && (at == 1 || text[at - 2] == ' '))
            text.erase(at - 1, 2);
        else
            at += 2;
    return text;
}

FILE *run(const std::string &dir, const std::string &plugins)
{
    std::string cmd = "cd /d " + quoted(dir) + " && " + quoted(PLUGIN_DIR "/cli/pdrun.exe") + " -p \"" + plugins +
                      "\" \"" + dir + "/t.pdrun\" 2>&1";
    return _popen(cmd.c_str(), "rb");
}
#else
std::string without_drives(const std::string &text)
{
    return text;
}

FILE *run(const std::string &dir, const std::string &plugins)
{
    /* pdrun runs through the build's run-on-target, the emulator of a cross build */
    std::string cmd = "cd '" + dir + "' && '" RUN_ON_TARGET "' '" PLUGIN_DIR "/cli/pdrun' -p '" + plugins + "' '" + dir +
                      "/t.pdrun' 2>&1";
    return popen(cmd.c_str(), "r");
}
#endif

/* Runs pdrun on `script` in `dir` with `-p plugins`, and returns what it printed. */
std::string pdrun(const std::string &dir, const std::string &plugins, const std::string &script)
{
    std::ofstream(dir + "/t.pdrun", std::ios::binary) << script;
    std::string out;
    FILE *p = run(dir, plugins);
    if (!p) return "popen failed";
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
#ifdef _WIN32
    _pclose(p);
#else
    pclose(p);
#endif
    return without_drives(out);
}

/* Copies of the probe binary under the names given (a name with a '/' in a folder of its
   own), then which one the host opens for the class probe~. */
TEST(HostLoader, CpuSpecificExtensionFirstThenNameDotExtBeforeTheFolder)
{
    struct Case {
        std::vector<std::string> files;
        std::string loaded; /* "" when none loads */
    } cases[] = {
#if defined(_WIN64) && PD_FLOATSIZE == 64
        {{"probe~" + cpu64, "probe~.dll", "probe~" + cpu32}, "probe~" + cpu64},
        {{"probe~/probe~" + cpu64, "probe~.dll"}, "probe~/probe~" + cpu64},
        {{"probe~" + cpu64, "probe~/probe~" + cpu64}, "probe~" + cpu64},
        {{"probe~.dll", "probe~" + cpu32, "probe~.linux-amd64-64.so"}, ""},
#elif defined(_WIN64)
        {{"probe~.dll", "probe~" + cpu32}, "probe~" + cpu32},
        {{"probe~.dll"}, "probe~.dll"},
        {{"probe~.dll", "probe~/probe~" + cpu32}, "probe~/probe~" + cpu32},
        {{"probe~/probe~.dll", "probe~.dll"}, "probe~.dll"},
        {{"probe~.pd_linux", "probe~.so", "probe~" + cpu64}, ""},
#elif PD_FLOATSIZE == 64
        {{"probe~" + cpu64, "probe~.pd_linux", "probe~" + cpu32, "probe~.so"}, "probe~" + cpu64},
        {{"probe~/probe~" + cpu64, "probe~.pd_linux"}, "probe~/probe~" + cpu64},
        {{"probe~" + cpu64, "probe~/probe~" + cpu64}, "probe~" + cpu64},
        {{"probe~.pd_linux", "probe~" + cpu32, "probe~.so"}, ""},
#else
        {{"probe~.so", "probe~.pd_linux", "probe~" + cpu32}, "probe~" + cpu32},
        {{"probe~.so", "probe~.pd_linux"}, "probe~.pd_linux"},
        {{"probe~.so"}, "probe~.so"},
        {{"probe~.pd_linux", "probe~/probe~" + cpu32}, "probe~/probe~" + cpu32},
        {{"probe~/probe~.pd_linux", "probe~.pd_linux"}, "probe~.pd_linux"},
        {{"probe~/probe~.so"}, "probe~/probe~.so"},
        {{"probe~" + cpu64, "probe~.dll"}, ""},
#endif
    };
    for (const Case &c : cases) {
        std::string dir = temp_dir_new("hostsim-loader");
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(temp_subdir(dir + "/probe~"));
        std::string names;
        for (const std::string &f : c.files) {
            copy_file(PROBE_BINARY, dir + "/" + f);
            names += f + " ";
        }
        std::string out = pdrun(dir, dir, "create x probe~\nsend x where\n");
        std::string want = c.loaded.empty() ? "0 - error: probe~ ... couldn't create: no class 'probe~' on the path; tried " +
                                                  tried(dir, "probe~") + "\n0 - error: send: 'x' was not created at line 1\n"
                                            : "0 x post: probe~: loaded from " + dir + "/" + c.loaded + "\n";
        EXPECT_EQ(out, want) << "files: " << names;
        temp_dir_remove(dir);
    }
}

/* The plug-in directories first, then the script's search path. */
TEST(HostLoader, SearchPathIsSearchedAfterThePluginDirs)
{
    std::string dir = temp_dir_new("hostsim-loader");
    ASSERT_FALSE(dir.empty());
    std::string ext = PD_FLOATSIZE == 64 ? cpu64 : generic;
    for (const char *sub : {"/plugins", "/lib", "/lib/probe~"}) ASSERT_TRUE(temp_subdir(dir + sub));
    copy_file(PROBE_BINARY, dir + "/lib/probe~/probe~" + ext);
    std::string script = "path lib\ncreate x probe~\nsend x where\n";
    EXPECT_EQ(pdrun(dir, dir + "/plugins", script), "0 x post: probe~: loaded from " + dir + "/lib/probe~/probe~" + ext + "\n");
    copy_file(PROBE_BINARY, dir + "/plugins/probe~" + ext);
    EXPECT_EQ(pdrun(dir, dir + "/plugins", script), "0 x post: probe~: loaded from " + dir + "/plugins/probe~" + ext + "\n");
    temp_dir_remove(dir);
}

/* A binary that does not load is named once with the loader's reason, a host function it
   needs and this host lacks by its name, one for the other float size by the sizes; when
   a later file loads, the failure is an error line of its own and the create goes on. */
TEST(HostLoader, FailedCreateNamesItsReason)
{
    std::string dir = temp_dir_new("hostsim-loader");
    ASSERT_FALSE(dir.empty());
    const std::string ext = extensions[0], skipped = "0 - error: send: 'x' was not created at line 1\n";
    std::ofstream(dir + "/garbage" + ext, std::ios::binary) << "not a binary\n";
    copy_file(NEEDSDSP_BINARY, dir + "/needsdsp" + ext);
    copy_file(WRONGFLOAT_BINARY, dir + "/wrongfloat" + ext);

    std::string out = pdrun(dir, dir, "create x garbage\nsend x 1\n");
    std::string failed = "0 - error: garbage ... couldn't create: " + dir + "/garbage" + ext + " did not load: ";
    EXPECT_EQ(out.compare(0, failed.size(), failed), 0) << out;
    EXPECT_EQ(count(out, dir + "/garbage" + ext), 1) << out;
    EXPECT_EQ(out.substr(out.size() - skipped.size()), skipped) << out;

    EXPECT_EQ(pdrun(dir, dir, "create x needsdsp\nsend x 1\n"),
              "0 - error: needsdsp ... couldn't create: needsdsp needs dsp_add, which the headless host does not "
              "provide (" + dir + "/needsdsp" + ext + ")\n" + skipped);

    const std::string sizes = PD_FLOATSIZE == 64 ? "compiled for 32-bit floats, the host runs 64-bit"
                                                 : "compiled for 64-bit floats, the host runs 32-bit";
    EXPECT_EQ(pdrun(dir, dir, "create x wrongfloat\nsend x 1\ncreate y wrongfloat\n"),
              "0 - HOST ERROR: wrongfloat: " + sizes + "; not loaded\n0 - error: wrongfloat ... couldn't create: " +
                  sizes + "\n" + skipped + "0 - error: wrongfloat ... couldn't create: " + sizes + "\n");

    ASSERT_TRUE(temp_subdir(dir + "/probe~"));
    std::ofstream(dir + "/probe~" + ext, std::ios::binary) << "not a binary\n";
    copy_file(PROBE_BINARY, dir + "/probe~/probe~" + ext);
    out = pdrun(dir, dir, "create x probe~\nsend x where\n");
    failed = "0 - error: " + dir + "/probe~" + ext + " did not load: ";
    EXPECT_EQ(out.compare(0, failed.size(), failed), 0) << out;
    std::string loaded = "0 x post: probe~: loaded from " + dir + "/probe~/probe~" + ext + "\n";
    EXPECT_EQ(out.substr(out.size() - loaded.size()), loaded) << out;
    EXPECT_EQ(count(out, "\n"), 2) << out;
    temp_dir_remove(dir);
}

} // namespace
