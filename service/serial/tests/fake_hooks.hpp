#pragma once
// Driver hooks for tests: a clock the test moves by hand, sleeps that are only
// recorded, a fixed port listing and the console lines kept in a list.

#include "lumora/arcade_driver.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vx::testing {

struct FakeWorld {
    double now = 1000.0;
    std::vector<double> sleeps;
    std::vector<std::string> ports;
    std::vector<std::string> lines;
    int listings = 0;

    lumora::ArcadeHooks hooks() {
        lumora::ArcadeHooks h;
        h.now = [this] { return now; };
        h.sleep = [this](double s) { sleeps.push_back(s); };
        h.list_ports = [this] {
            ++listings;
            return ports;
        };
        h.print = [this](const std::string& line) { lines.push_back(line); };
        return h;
    }

    int count_lines(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : lines) {
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
};

}  // namespace vx::testing
