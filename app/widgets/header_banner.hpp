#pragma once
// The header with the animated "VEXILON" title and the banner strip below it.

#include <string>
#include <utility>
#include <vector>

#include <QLabel>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

namespace vx::app {

// The title, one cell per character: each letter drawn twice, its glow 1
// pixel right and down under the letter itself; blanks are plain gaps. Every
// step colours the letters along a running cyan-to-magenta wave.
class AnimatedTitle : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedTitle(const QString& text, QWidget* parent = nullptr);

    // One animation step: colours from the present phase, then phase += 0.06.
    void _title_anim_step();
    double phase() const { return phase_; }
    // (main, glow) colour texts per letter, blanks not counted.
    const std::vector<std::pair<std::string, std::string>>& letter_colours() const { return colours_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Letter {
        QStaticText glyph;
        int x = 0;
    };
    QString text_;
    QFont font_;
    QFont blank_font_;
    std::vector<Letter> letters_;
    int width_ = 0;
    static constexpr int PAINT_EVERY_STEPS = 2;
    int steps_ = 0;
    bool unpainted_ = false;
    double phase_ = 0.0;
    std::vector<std::pair<std::string, std::string>> colours_;
};

// The header frame: the title and the version text, the title animated every
// 30 ms from the first moment on.
struct Header {
    QWidget* frame = nullptr;
    AnimatedTitle* title = nullptr;
    QLabel* version = nullptr;
    QTimer* timer = nullptr;
};
Header build_header(QWidget* parent, const std::string& version_text);

// The banner frame with "VexilonBanner.png" from the assets when it exists;
// console lines say why it is missing or could not load.
struct Banner {
    QWidget* frame = nullptr;
    QLabel* label = nullptr;  // nullptr without a picture
};
Banner build_banner(QWidget* parent);

}  // namespace vx::app
