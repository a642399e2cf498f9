// wexa_capture: runs the demo headless on the virtual clock and writes chosen
// frames as PNG files. It reads data/ under the working directory.
//
//   wexa_capture [--frames N] [--every K] [--save F]... [--step-ms MS]
//                [--key PASS:NAME:down|up]... [--close PASS] [--threads T]
//                [--out DIR]
//   wexa_capture --help
//
// Frames are loop passes counted from 1. --every K saves every K-th pass
// (default 30), --save F saves pass F; files are DIR/frame_NNNN.png (default
// DIR: build/frames), each named on a line of its own as it is written. Key
// names: escape space left right up down pageup pagedown f12. Options are
// checked, and the output folder made, before the demo is set up.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "capture/demo_harness.h"
#include "demo/demo_steps.h"
#include "platform/testing/win32_testing.h"
#include "platform/win32/win32_api.h"

namespace {

// With the defaults a run makes 360 passes and saves passes 30, 60 and so on up to 360, so 12
// files covering 360 * 17 = 6120 ms of virtual time. An `every` of 0 turns the periodic saving off
// and leaves only the passes in `saved`.
struct Options {
    long frames = 360;
    long every = 30;
    std::set<long> saved;
    long stepMs = 17;
    unsigned threads = 0;
    std::string out = "build/frames";
};

constexpr const char* kUsage =
    "usage: wexa_capture [--frames N] [--every K] [--save F]... [--step-ms MS]\n"
    "                    [--key PASS:NAME:down|up]... [--close PASS] [--threads T]\n"
    "                    [--out DIR]\n"
    "       wexa_capture --help\n";

// Each name here takes exactly one value, which main reads before it looks at the name. A name
// added here also needs a branch in main, or every use of it ends in "bad value".
constexpr const char* kOptionNames[] = {"--frames", "--every", "--save",    "--step-ms",
                                        "--key",    "--close", "--threads", "--out"};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "wexa_capture: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

bool IsOption(const std::string& arg) {
    for (const char* name : kOptionNames)
        if (arg == name) return true;
    return false;
}

// Accepts a decimal number only if it fills the whole text and lies in [low, high]: "12x" stops at
// the x and fails, and empty text leaves end at its start. On failure *value keeps what it held.
bool ParseCount(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

int KeyCode(const std::string& name) {
    struct Named {
        const char* name;
        int code;
    };
    static constexpr Named kKeys[] = {
        {"escape", VK_ESCAPE}, {"space", VK_SPACE},   {"left", VK_LEFT},
        {"right", VK_RIGHT},   {"up", VK_UP},         {"down", VK_DOWN},
        {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT}, {"f12", VK_F12},
    };
    for (const Named& key : kKeys)
        if (name == key.name) return key.code;
    // No match gives -1, which ParseKey tests for. The comparison is exact, so "Escape" is not
    // found.
    return -1;
}

// A key scripted for the pump step of a pass.
struct ScriptedKey {
    long pass = 0;
    int key = 0;
    bool down = false;
};

// PASS:NAME:down|up.
bool ParseKey(const std::string& entry, ScriptedKey* scripted) {
    const std::size_t first = entry.find(':');
    // Without a first colon this search starts at npos and also yields npos, so the test below
    // covers both cases.
    const std::size_t second = entry.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    if (!ParseCount(entry.substr(0, first).c_str(), 1, 1000000, &scripted->pass)) return false;
    // For "12:space:down" the colons are at 2 and 8, so the name is the 5 characters from 3 and
    // the action starts at 9. A third colon would end up in the action and be refused.
    scripted->key = KeyCode(entry.substr(first + 1, second - first - 1));
    const std::string action = entry.substr(second + 1);
    if (scripted->key < 0 || (action != "down" && action != "up")) return false;
    scripted->down = action == "down";
    return true;
}

void ScriptKey(const ScriptedKey& scripted) {
    const auto when = win32_testing::at_loop_pass(std::uint64_t(scripted.pass));
    if (scripted.down)
        win32_testing::script_key_down(when, scripted.key);
    else
        win32_testing::script_key_up(when, scripted.key);
}

// Makes the folder and those above it, and checks that frames can be written
// into it; otherwise says why not, naming the path.
bool PrepareOutputFolder(const std::string& path) {
    // Each turn that reaches a slash or the end makes the path up to there: "build/frames" gives
    // "build" at 5, then "build/frames" at 12. Starting at 1 keeps the leading slash of an
    // absolute path from producing an empty name.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // EEXIST is no failure here, since the folders may remain from an earlier run. It is also
        // reported when a plain file has that name, which is why stat follows.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "wexa_capture: cannot make the folder %s: %s\n", part.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "wexa_capture: cannot write frames into %s: it is not a folder\n",
                     path.c_str());
        return false;
    }
    // Creating a file in a folder needs both write and search permission, and a folder that was
    // already there may lack either.
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "wexa_capture: cannot write frames into %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

// Returns 2 for bad options, 1 when the folder, window, demo set-up or a frame's file fails, and 0
// otherwise, also when the demo quits before its last pass.
int main(int argc, char** argv) {
    Options options;
    std::vector<ScriptedKey> keys;
    bool everyGiven = false;
    // 0 means no scripted close; --close itself accepts only 1 and up.
    long closeAt = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!IsOption(arg)) return Usage("unknown option " + arg);
        if (i + 1 >= argc) return Usage("missing value after " + arg);
        const char* value = argv[++i];
        long number = 0;
        ScriptedKey key;
        // Name and value are tested together, so a known option with a bad value matches no branch
        // and reaches the final else. Repeating --save or --key adds to the earlier ones; for the
        // other options the last value wins.
        if (arg == "--frames" && ParseCount(value, 1, 1000000, &number)) {
            options.frames = number;
        } else if (arg == "--every" && ParseCount(value, 0, 1000000, &number)) {
            options.every = number;
            everyGiven = true;
        } else if (arg == "--save" && ParseCount(value, 1, 1000000, &number)) {
            options.saved.insert(number);
        } else if (arg == "--step-ms" && ParseCount(value, 1, 10000, &number)) {
            options.stepMs = number;
        } else if (arg == "--threads" && ParseCount(value, 0, 1024, &number)) {
            options.threads = unsigned(number);
        } else if (arg == "--out" && value[0] != '\0') {
            options.out = value;
        } else if (arg == "--key" && ParseKey(value, &key)) {
            keys.push_back(key);
        } else if (arg == "--close" && ParseCount(value, 1, 1000000, &number)) {
            closeAt = number;
        } else {
            return Usage("bad value for " + arg + ": " + value);
        }
    }
    // The set is ordered, so its last element is the largest pass asked for and checking that one
    // is enough.
    if (!options.saved.empty() && *options.saved.rbegin() > options.frames) {
        return Usage("--save " + std::to_string(*options.saved.rbegin()) +
                     " names a frame after the last one (--frames " +
                     std::to_string(options.frames) + ")");
    }
    if (!options.saved.empty() && !everyGiven) options.every = 0;  // only the frames named
    // For example, --frames 20 alone is refused, because the default of every 30th pass would
    // never come up.
    if (options.saved.empty() && options.every > options.frames) {
        return Usage("no frame would be written: every " + std::to_string(options.every) +
                     "th pass of " + std::to_string(options.frames) + " (give --every or --save)");
    }
    if (!PrepareOutputFolder(options.out)) return 1;

    if (!demo_harness::OpenHeadlessWindow(std::chrono::milliseconds(options.stepMs))) {
        std::fprintf(stderr, "wexa_capture: the headless window could not be opened\n");
        return 1;
    }
    // Scripting waits until the headless backend is selected and is finished before pass 1 runs,
    // so triggers for the first pass still count.
    for (const ScriptedKey& key : keys) ScriptKey(key);
    if (closeAt > 0)
        win32_testing::script_close(win32_testing::at_loop_pass(std::uint64_t(closeAt)));

    DemoLoopState state;
    if (!DemoSetUp(&state)) return 1;
    demo_harness::SetRenderThreads(options.threads);
    int written = 0;
    int status = 0;
    // quit is tested only between passes, so the pass that sets it can still be saved.
    for (long pass = 1; pass <= options.frames && state.quit == 0; ++pass) {
        DemoLoopPass(&state);
        // The test for every > 0 must come first, as it keeps the remainder from dividing by zero.
        const bool wanted =
            options.saved.count(pass) != 0 || (options.every > 0 && pass % options.every == 0);
        demo_harness::Frame frame;
        if (!wanted || !demo_harness::LastFrame(&frame)) continue;
        char name[32];
        // Pass 30 becomes "/frame_0030.png". Passes above 9999 simply use more digits, and the
        // highest, 1000000, still fits the buffer.
        std::snprintf(name, sizeof name, "/frame_%04ld.png", pass);
        if (!demo_harness::WritePng(frame, options.out + name)) {
            std::fprintf(stderr, "wexa_capture: cannot write %s%s\n", options.out.c_str(), name);
            // Leaves the loop instead of returning, so the demo is still cleaned up and the
            // summary printed.
            status = 1;
            break;
        }
        std::printf("wexa_capture: wrote %s%s\n", options.out.c_str(), name);
        std::fflush(stdout);  // one line per frame as it is written, also through a pipe
        ++written;
    }
    DemoCleanUp(&state);
    win32_testing::reset_window_system();
    std::printf("wexa_capture: %d frame%s written to %s/\n", written, written == 1 ? "" : "s",
                options.out.c_str());
    return status;
}
