#pragma once
// The one place where a tab or the main window asks the operator something or
// tells them something: message boxes, yes/no questions, a line of text, file
// pickers. The program shows them with the toolkit's dialogs; tests answer
// them from a script (ScriptedDialogs), so no test ever waits on a modal box.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vx/rgb.hpp"

class QWidget;

namespace vx::app {

// One entry of a file picker's type list: "WAV files", "*.wav".
struct FileFilter {
    std::string name;
    std::string patterns;  // blank-separated globs
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void error(const std::string& title, const std::string& text) = 0;
    virtual bool ask_yes_no(const std::string& title, const std::string& question) = 0;
    enum class Answer { yes, no, cancel };
    virtual Answer ask_yes_no_cancel(const std::string& title, const std::string& question) = 0;
    // The system colour chooser, no initial colour; nothing on cancel.
    virtual std::optional<Rgb> choose_colour() = 0;
    // Nothing on cancel.
    virtual std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                                const std::string& initial = {}) = 0;
    // `start_dir`: the folder the picker opens in (the toolkit's choice when empty).
    virtual std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                 const std::string& start_dir = {}) = 0;
    virtual std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                                 const std::string& initial_name = {}) = 0;
    // A folder picker; nothing on cancel.
    virtual std::optional<std::string> open_folder(const std::string& title) = 0;
};

// The toolkit's modal dialogs, parented to a window that may go away.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent);
    ~QtDialogs() override;
    void information(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool ask_yes_no(const std::string& title, const std::string& question) override;
    Answer ask_yes_no_cancel(const std::string& title, const std::string& question) override;
    std::optional<Rgb> choose_colour() override;
    std::optional<std::string> ask_text(const std::string& title, const std::string& prompt,
                                        const std::string& initial = {}) override;
    std::optional<std::string> open_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& start_dir = {}) override;
    std::optional<std::string> save_file(const std::string& title, const std::vector<FileFilter>& filters,
                                         const std::string& initial_name = {}) override;
    std::optional<std::string> open_folder(const std::string& title) override;

private:
    struct Parent;
    Parent* parent_;
};

}  // namespace vx::app
