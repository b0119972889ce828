/*
 * Stands in for the dialogs of QuesselPrompts, so code that asks the operator runs without anyone
 * at the screen. Every dialog call first appends to `shown`, in call order; the three that ask
 * then take the front answer of their own queue, and an empty queue means no or cancel. A test
 * fills the queues before the action and reads `shown` after it.
 */
#pragma once
// Dialog answers from a script, and a record of every box shown.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "quessel_prompts.hpp"

namespace vx::app {

class ScriptedPrompts : public QuesselPrompts {
public:
    struct Shown {
        std::string kind;  // "information", "warning", "error", "question", "text", "colour"
        std::string title;
        std::string text;
        // Lets tests compare whole boxes, with kind, title and text together.
        bool operator==(const Shown&) const = default;
    };

    std::vector<Shown> shown;
    std::deque<bool> yes_no;                         // empty: "no"
    std::deque<std::optional<std::string>> texts;    // empty: cancel
    std::deque<std::optional<std::string>> colours;  // empty: cancel

    void information(const std::string& title, const std::string& text) override {
        shown.push_back({"information", title, text});
    }
    void warning(const std::string& title, const std::string& text) override {
        shown.push_back({"warning", title, text});
    }
    void error(const std::string& title, const std::string& text) override { shown.push_back({"error", title, text}); }
    bool ask_yes_no(const std::string& title, const std::string& question) override {
        shown.push_back({"question", title, question});
        if (yes_no.empty()) return false;
        // Each answer serves one question: with {true} queued, the first call returns true and the
        // next false.
        const bool answer = yes_no.front();
        yes_no.pop_front();
        return answer;
    }
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt) override {
        shown.push_back({"text", title, prompt});
        if (texts.empty()) return std::nullopt;
        // A queued nullopt is a cancel too, which lets a script cancel once and answer later.
        auto answer = texts.front();
        texts.pop_front();
        return answer;
    }
    std::optional<std::string> choose_color() override {
        shown.push_back({"colour", "", ""});
        if (colours.empty()) return std::nullopt;
        auto answer = colours.front();
        colours.pop_front();
        return answer;
    }

    std::size_t count(const std::string& title) const {
        std::size_t n = 0;
        for (const auto& s : shown) n += s.title == title;
        return n;
    }
};

}  // namespace vx::app
