/*
 * Builds the start-up window in one of two forms, chosen by whether the picture file exists, and
 * returns it without showing it. The sound belongs to the picture form only.
 */
#include "splash.hpp"

#include <filesystem>

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "asset_path.hpp"
#include "fonts.hpp"
#include "sdl_runtime.hpp"

namespace vx::app {

SplashResult build_splash(bool play_sound) {
    SplashResult r;
    auto* w = new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    // The window has no parent and deletes itself when closed, so the raw pointer in the result
    // must not be used after that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Qt::black);
    w->setPalette(pal);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    r.window = w;

    // With an error code the existence tests do not throw; a failed test counts as a missing file.
    std::error_code ec;
    const auto picture = asset_path("VexilonSplash.jpg");
    if (std::filesystem::exists(picture, ec)) {
        // Says that the file exists, not that it could be decoded.
        r.picture = true;
        // A picture that fails to load leaves the splash empty; start-up goes on.
        const QImage image = QImageReader(QString::fromStdString(picture.string())).read();
        if (!image.isNull()) {
            auto* label = new QLabel(w);
            label->setPixmap(QPixmap::fromImage(image));
            layout->addWidget(label);
            w->setFixedSize(image.size());
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect s = screen->geometry();
                // The screen's own left and top are added because it need not start at 0,0. An 800
                // wide picture on a 1920 wide screen at 0 lands at x = 560.
                w->move(s.left() + (s.width() - image.width()) / 2, s.top() + (s.height() - image.height()) / 2);
            }
        }
        if (play_sound) {
            const auto sound = asset_path("SystemReady.wav");
            if (std::filesystem::exists(sound, ec)) r.sound_started = sdl::play_sound_once(sound);
        }
        return r;
    }
    w->resize(400, 200);
    auto* label = new QLabel("LOADING...", w);
    label->setFont(make_font("Arial", 20));
    label->setAlignment(Qt::AlignCenter);
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(lp);
    layout->addWidget(label);
    return r;
}

}  // namespace vx::app
