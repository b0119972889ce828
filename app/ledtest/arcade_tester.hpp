#pragma once
// The LED test routines the LED TEST menu offers: they drive the board by LED
// index through the service client, so they test the wiring through the
// service and its active pin map. Each runs on a thread of its own, uses only
// the client's set / set_all / show (whose mutex makes that safe beside the
// GUI thread) and ends early when its stop token is asked to stop.

#include <functional>
#include <iostream>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "ServiceAdapter.hpp"

namespace vx::app {

class ArcadeTester {
public:
    using Routine = std::function<void(adapter::Arcade& cab, std::stop_token stop)>;

    // LED 0 red with LED 16 blue, then all off, three times, then the green chase.
    static void quick_sanity_test(adapter::Arcade& cab, std::stop_token stop, std::ostream& out = std::cout);
    // The green chase alone.
    static void button_finder(adapter::Arcade& cab, std::stop_token stop, std::ostream& out = std::cout);
    // A rainbow on the first twelve LEDs, a grey pulse on the next four and
    // a rainbow on LED 16, until asked to stop (or a step fails); then every
    // LED off.
    static void attract_demo(adapter::Arcade& cab, std::stop_token stop, std::ostream& out = std::cout);

    // One green LED at a time from index 0 to 16; false when stopped.
    static bool green_chase(adapter::Arcade& cab, std::stop_token stop);

    struct Entry {
        std::string label;
        Routine routine;
    };
    // The LED TEST menu in order.
    static const std::vector<Entry>& menu();
};

}  // namespace vx::app
