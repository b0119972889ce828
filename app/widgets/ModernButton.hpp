#pragma once
// The flat, rounded push button of every tab, dialog and popup, drawn by
// hand so that it looks the same everywhere.
//
// The action runs on release, and only when the press started on the button
// and the pointer did not leave it in between.

#include <functional>
#include <optional>
#include <string>

#include <QFont>
#include <QWidget>

namespace vx::app {

// Construction and configure() options; unset ones keep their value.
struct ModernButtonOptions {
    std::optional<std::string> text = std::nullopt;
    std::optional<std::function<void()>> command = std::nullopt;
    std::optional<std::string> bg = std::nullopt;  // base colour
    std::optional<std::string> fg = std::nullopt;  // text colour
    std::optional<QFont> font = std::nullopt;
    std::optional<int> width = std::nullopt;   // characters
    std::optional<int> height = std::nullopt;  // lines
    std::optional<std::string> state = std::nullopt;  // "normal" or "disabled"
};

class ModernButton : public QWidget {
    Q_OBJECT
public:
    using Command = std::function<void()>;

    using Options = ModernButtonOptions;

    explicit ModernButton(QWidget* parent, Options options = {}, std::optional<std::string> hover_color = std::nullopt);

    // Changes the given options; bg changes the base colour only (the hover
    // colour keeps its value).
    void configure(const Options& options);
    void config(const Options& options) { configure(options); }

    // Base and hover colour together (a status shown by colour).
    void set_base_bg(const std::string& colour);

    static std::string adjust_brightness(const std::string& colour, double factor);

    const std::string& text() const { return text_; }
    const std::string& base_color() const { return bg_; }
    const std::string& hover_color() const { return hover_; }
    const std::string& text_color() const { return fg_; }
    bool disabled() const { return state_ == "disabled"; }
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    // The colour the face shows in the present look.
    std::string face_color() const;

    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void compute_size();
    void apply_cursor();

    std::string text_;
    Command command_;
    std::string bg_;
    std::string hover_;
    std::string fg_;
    QFont font_;
    std::optional<int> width_chars_;
    std::optional<int> height_lines_;
    std::string state_ = "normal";
    bool hovered_ = false;
    bool pressed_ = false;
    bool resizing_ = false;
    QSize size_{10, 10};
};

}  // namespace vx::app
