/*
 * Stands in for the operator: each dialog call is recorded in `shown`, and those that ask
 * something are answered at once from a queue. A test fills the queues, runs the code that opens
 * dialogs, and reads the records afterwards. Answers are used up from the front in the order the
 * calls come, and an exhausted queue answers no or cancel instead of failing.
 */
#pragma once
// Dialog answers from a script, and a record of every box shown.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs.hpp"

#include "vx/rgb.hpp"

namespace vx::app {

class ScriptedDialogs : public Dialogs {
public:
    // choose_colour records the kind "colour" with an empty title and text.
    struct Shown {
        std::string kind;  // "information", "warning", "error", "question", "text", "open", "save", "folder"
        std::string title;
        std::string text;  // for file pickers: the filters, "name (patterns)" joined by ";;"
        bool operator==(const Shown&) const = default;
    };

    // Grows in call order. A box is recorded before its answer is taken, so a question with no
    // answer left is listed too.
    std::vector<Shown> shown;
    std::deque<bool> yes_no;                        // empty: "no"
    // A nullopt entry is a scripted cancel: {nullopt, "A"} cancels the first prompt and returns
    // "A" to the second.
    std::deque<std::optional<std::string>> texts;   // empty: cancel
    std::deque<std::optional<std::string>> files;   // open and save pickers; empty: cancel
    std::deque<Answer> yes_no_cancel;               // empty: cancel
    std::deque<std::optional<Rgb>> colours;  // empty: cancel
    // Only open_file adds here, an empty string when the caller names no folder, so places here
    // need not match those in `shown`.
    std::vector<std::string> open_dirs;  // the folder each open picker started in

    void information(const std::string& title, const std::string& text) override { add("information", title, text); }
    void warning(const std::string& title, const std::string& text) override { add("warning", title, text); }
    void error(const std::string& title, const std::string& text) override { add("error", title, text); }
    bool ask_yes_no(const std::string& title, const std::string& question) override {
        add("question", title, question);
        if (yes_no.empty()) return false;
        const bool answer = yes_no.front();
        yes_no.pop_front();
        return answer;
    }
    Answer ask_yes_no_cancel(const std::string& title, const std::string& question) override {
        // Shares the kind "question" with ask_yes_no but has its own queue, so neither uses up the
        // other's answers.
        add("question", title, question);
        if (yes_no_cancel.empty()) return Answer::cancel;
        const Answer answer = yes_no_cancel.front();
        yes_no_cancel.pop_front();
        return answer;
    }
    std::optional<Rgb> choose_colour() override {
        add("colour", "", "");
        if (colours.empty()) return std::nullopt;
        const auto answer = colours.front();
        colours.pop_front();
        return answer;
    }
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                        const std::string& = {}) override {
        add("text", title, prompt);
        return next(texts);
    }
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir = {}) override {
        add("open", title, joined(filters));
        open_dirs.push_back(start_dir);
        return next(files);
    }
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& = {}) override {
        add("save", title, joined(filters));
        return next(files);
    }
    // Folder pickers take their answers from `files` too.
    std::optional<std::string> open_folder(const std::string& title) override {
        // One queue serves all the pickers, so answers must be queued in the order the pickers
        // open, whatever their kind.
        add("folder", title, "");
        return next(files);
    }

    // Matches the title alone, so boxes of different kinds under one title are counted together.
    std::size_t count(const std::string& title) const {
        std::size_t n = 0;
        for (const auto& s : shown) n += s.title == title;
        return n;
    }

private:
    void add(const char* kind, const std::string& title, const std::string& text) { shown.push_back({kind, title, text}); }
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
        if (answers.empty()) return std::nullopt;
        // Copied before the pop, which destroys the queue's own element.
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    static std::string joined(const std::vector<FileFilter>& filters) {
        std::string out;
        for (const auto& f : filters) {
            if (!out.empty()) out += ";;";
            out += f.name + " (" + f.patterns + ")";
        }
        return out;
    }
};

}  // namespace vx::app
