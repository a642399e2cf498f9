// The real demo on the headless backend, driven through its three steps: the
// set-up, loop passes (counted from 1 as scripted triggers count them) and the
// clean-up. Runs that must be compared with each other run in fresh child
// processes, each with its own engine and device.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/demo_harness.h"
#include "demo/demo_steps.h"
#include "engine/engine_context.h"
#include "platform/testing/device_testing.h"
#include "platform/testing/win32_testing.h"

using demo_harness::Frame;

class DemoRun {
public:
    DemoRun() = default;
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;
    ~DemoRun() {
        if (setUp_) DemoCleanUp(&state);
        device_testing::reset_profile();
        win32_testing::reset_window_system();
    }

    // Opens the window and runs the set-up on a device of the given profile.
    bool Start(const device_testing::Profile& profile = {}) {
        if (!demo_harness::OpenHeadlessWindow()) return false;
        device_testing::set_profile(profile);
        setUp_ = DemoSetUp(&state);
        return setUp_;
    }

    // The pass that Pass() runs next.
    std::uint64_t NextPass() const { return demo_harness::NextPass(); }

    void Pass() { DemoLoopPass(&state); }

    // Runs passes up to and including `last`, or until the demo quits.
    void RunThrough(std::uint64_t last) {
        while (state.quit == 0 && NextPass() <= last) Pass();
    }

    Frame LastFrame() const {
        Frame frame;
        demo_harness::LastFrame(&frame);
        return frame;
    }

    DemoLoopState state;

private:
    bool setUp_ = false;
};

// Runs each body in a child process of its own, all at once, and returns the
// words each produced; nullopt for a child that failed (it crashed, or its body
// returned nothing). The parent must not have made a device: each child then
// starts from a fresh engine.
using Words = std::vector<std::uint32_t>;

inline std::vector<std::optional<Words>> InFreshProcesses(
    const std::vector<std::function<Words()>>& bodies) {
    struct Child {
        pid_t pid = -1;
        int channel = -1;
    };
    std::vector<Child> children;
    for (const auto& body : bodies) {
        Child started;
        int channel[2];
        if (pipe(channel) == 0) {
            std::fflush(nullptr);
            started.pid = fork();
            if (started.pid == 0) {
                close(channel[0]);
                const Words words = body();
                const auto* bytes = reinterpret_cast<const char*>(words.data());
                std::size_t left = words.size() * sizeof(std::uint32_t);
                while (left > 0) {
                    const ssize_t written = write(channel[1], bytes, left);
                    if (written <= 0) _exit(1);
                    bytes += written;
                    left -= std::size_t(written);
                }
                std::fflush(nullptr);
                _exit(words.empty() ? 1 : 0);
            }
            close(channel[1]);
            started.channel = channel[0];
        }
        children.push_back(started);
    }
    std::vector<std::optional<Words>> results;
    for (const Child& child : children) {
        std::vector<char> bytes;
        if (child.channel >= 0) {
            char buffer[65536];
            for (ssize_t got; (got = read(child.channel, buffer, sizeof buffer)) > 0;)
                bytes.insert(bytes.end(), buffer, buffer + got);
            close(child.channel);
        }
        int status = 1;
        if (child.pid > 0) waitpid(child.pid, &status, 0);
        if (child.pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            results.emplace_back(std::nullopt);
            continue;
        }
        Words words(bytes.size() / sizeof(std::uint32_t));
        std::memcpy(words.data(), bytes.data(), words.size() * sizeof(std::uint32_t));
        results.emplace_back(std::move(words));
    }
    return results;
}

inline std::optional<Words> InFreshProcess(const std::function<Words()>& body) {
    return InFreshProcesses({body}).front();
}

// A frame as words for InFreshProcess: width, height, pixels.
inline std::vector<std::uint32_t> FrameWords(const Frame& frame) {
    std::vector<std::uint32_t> words = {frame.width, frame.height};
    words.insert(words.end(), frame.pixels.begin(), frame.pixels.end());
    return words;
}

inline Frame WordsFrame(const std::vector<std::uint32_t>& words) {
    Frame frame;
    if (words.size() < 2) return frame;
    frame.width = words[0];
    frame.height = words[1];
    frame.pixels.assign(words.begin() + 2, words.end());
    return frame;
}

// A body for InFreshProcesses: the frame of pass `last` of a fresh run;
// `before` may change the run before each pass (it gets the pass number).
inline std::function<Words()> FreshRunFrame(
    std::uint64_t last, const device_testing::Profile& profile = {},
    const std::function<void(DemoRun&, std::uint64_t)>& before = nullptr) {
    return [=]() -> Words {
        DemoRun run;
        if (!run.Start(profile)) return {};
        while (run.state.quit == 0 && run.NextPass() <= last) {
            if (before) before(run, run.NextPass());
            run.Pass();
        }
        return FrameWords(run.LastFrame());
    };
}

// The number of pixels at which two frames of one size differ.
inline std::size_t DifferingPixels(const Frame& a, const Frame& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) ++count;
    return count;
}

// The frame of one pass with the fan taken away: the background, and a glow of
// nothing. The background is a screen quad, the same whatever the camera.
inline Frame BackgroundAlone(DemoRun& run) {
    VertexBufferContainer* container = run.state.container;
    run.state.container = nullptr;
    run.Pass();
    run.state.container = container;
    return run.LastFrame();
}
