// The demo that WinMain runs in these tests: whatever the test puts in g_testDemo.
#include <functional>

#include "app/win_main.h"

std::function<bool()> g_testDemo;

bool DemoMain() {
    return g_testDemo ? g_testDemo() : true;
}
