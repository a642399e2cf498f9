// wexa_capture: runs the demo headless on the virtual clock and writes chosen
// frames as PNG files. It reads data/ under the working directory.
//
//   wexa_capture [--frames N] [--every K] [--save F]... [--step-ms MS]
//                [--key PASS:NAME:down|up]... [--close PASS] [--threads T]
//                [--out DIR]
//
// Frames are loop passes counted from 1. --every K saves every K-th pass
// (default 30), --save F saves pass F; files are DIR/frame_NNNN.png (default
// DIR: build/frames). Key names: escape space left right up down pageup
// pagedown f12.
#include <sys/stat.h>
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

struct Options {
    long frames = 360;
    long every = 30;
    std::set<long> saved;
    long stepMs = 17;
    unsigned threads = 0;
    std::string out = "build/frames";
};

int Usage(const char* problem) {
    std::fprintf(stderr,
                 "wexa_capture: %s\n"
                 "usage: wexa_capture [--frames N] [--every K] [--save F]... [--step-ms MS]\n"
                 "                    [--key PASS:NAME:down|up]... [--close PASS] [--threads T]\n"
                 "                    [--out DIR]\n",
                 problem);
    return 2;
}

bool ParseCount(const char* text, long low, long high, long* value) {
    char* end = nullptr;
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
    return -1;
}

// PASS:NAME:down|up, scripted for the pump step of that pass.
bool ScriptKey(const std::string& entry) {
    const std::size_t first = entry.find(':');
    const std::size_t second = entry.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    long pass = 0;
    if (!ParseCount(entry.substr(0, first).c_str(), 1, 1000000, &pass)) return false;
    const int key = KeyCode(entry.substr(first + 1, second - first - 1));
    const std::string action = entry.substr(second + 1);
    if (key < 0 || (action != "down" && action != "up")) return false;
    const auto when = win32_testing::at_loop_pass(std::uint64_t(pass));
    if (action == "down")
        win32_testing::script_key_down(when, key);
    else
        win32_testing::script_key_up(when, key);
    return true;
}

bool MakeDirectories(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> keys;
    bool everyGiven = false;
    long closeAt = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return Usage(("missing value after " + arg).c_str());
        const char* value = argv[++i];
        long number = 0;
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
        } else if (arg == "--key") {
            keys.push_back(value);
        } else if (arg == "--close" && ParseCount(value, 1, 1000000, &number)) {
            closeAt = number;
        } else {
            return Usage(("bad option " + arg + " " + value).c_str());
        }
    }
    if (!options.saved.empty() && !everyGiven) options.every = 0;  // only the frames named

    if (!demo_harness::OpenHeadlessWindow(std::chrono::milliseconds(options.stepMs))) {
        std::fprintf(stderr, "wexa_capture: the headless window could not be opened\n");
        return 1;
    }
    for (const std::string& entry : keys)
        if (!ScriptKey(entry)) return Usage(("bad key " + entry).c_str());
    if (closeAt > 0)
        win32_testing::script_close(win32_testing::at_loop_pass(std::uint64_t(closeAt)));
    if (!MakeDirectories(options.out)) {
        std::fprintf(stderr, "wexa_capture: cannot make %s\n", options.out.c_str());
        return 1;
    }

    DemoLoopState state;
    if (!DemoSetUp(&state)) return 1;
    demo_harness::SetRenderThreads(options.threads);
    int written = 0;
    int status = 0;
    for (long pass = 1; pass <= options.frames && state.quit == 0; ++pass) {
        DemoLoopPass(&state);
        const bool wanted =
            options.saved.count(pass) != 0 || (options.every > 0 && pass % options.every == 0);
        demo_harness::Frame frame;
        if (!wanted || !demo_harness::LastFrame(&frame)) continue;
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%04ld.png", pass);
        if (!demo_harness::WritePng(frame, options.out + name)) {
            std::fprintf(stderr, "wexa_capture: cannot write %s%s\n", options.out.c_str(), name);
            status = 1;
            break;
        }
        ++written;
    }
    DemoCleanUp(&state);
    win32_testing::reset_window_system();
    std::printf("wexa_capture: %d frame%s written to %s/\n", written, written == 1 ? "" : "s",
                options.out.c_str());
    return status;
}
