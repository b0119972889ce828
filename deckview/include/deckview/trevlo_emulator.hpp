#pragma once
// The deck viewer's window: the board picture with 20 LED circles on a framed
// canvas, a status line and a detail line below it. Frames arrive from the
// receive thread through queued calls, so they are applied in arrival order
// on the window thread; a 300 ms timer tells whether they keep coming.

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "deckview/board_geometry.hpp"
#include "deckview/udp_receiver.hpp"
#include "deckview/viewer_frame.hpp"
#include "deckview/viewer_layout.hpp"
#include "deckview/viewer_log.hpp"

class QLabel;

namespace vx::deckview {

namespace fs = std::filesystem;

class BoardCanvas;

class TrevloStandaloneEmulator : public QWidget {
    Q_OBJECT
public:
    TrevloStandaloneEmulator(fs::path image_path, std::string udp_host, int udp_port, int target_width = 400,
                             bool always_on_top = false, std::optional<fs::path> layout_path = {},
                             std::optional<fs::path> design_path = {}, std::optional<fs::path> log_path = {});
    ~TrevloStandaloneEmulator() override;

    // Shows the window and runs the event loop until it closes.
    int run();

    // What the window shows, for callers that check it.
    QWidget* canvas() const;
    const BoardCanvas& board_canvas() const { return *canvas_; }
    QString status_text() const;
    QString detail_text() const;
    // Frames received and shown, repeats of the frame on screen included.
    long long applied_frames() const;
    const ViewerFrame& led_colors() const { return colors_; }
    const BoardPlacement& placement() const { return placement_; }
    LedCircle led_circle(int led) const;
    int target_width() const { return target_width_; }
    bool always_on_top() const { return always_on_top_; }
    const BoardSize& board_size() const { return board_size_; }
    const ViewerLayout& layout() const { return layout_; }
    bool has_picture() const { return !picture_.isNull(); }
    const UdpReceiver& receiver() const { return *receiver_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class BoardCanvas;

    void _select_fonts();
    void _log(const std::string& message);
    void _log(const std::string& message, const std::exception& error);
    void _apply_topmost();
    void _load_background();
    void _tick_status();
    void _start_udp_listener();
    void _apply_frame(const ViewerFrame& frame);
    void _on_resize();
    void _render();
    void _render_led_colors();
    void _on_close();
    std::optional<std::chrono::steady_clock::time_point> _last_frame_time() const;

    fs::path image_path_;
    std::string udp_host_;
    int udp_port_;
    int target_width_;
    bool always_on_top_;
    std::optional<fs::path> layout_path_;
    std::optional<fs::path> design_path_;

    BoardSize board_size_;
    ViewerLayout layout_;
    ViewerLog log_;

    QFont ui_font_, mono_font_, board_font_;
    QImage picture_;
    QLabel* status_label_ = nullptr;
    QLabel* detail_label_ = nullptr;
    BoardCanvas* canvas_ = nullptr;
    QTimer status_timer_;

    BoardPlacement placement_;
    std::array<LedCircle, LED_COUNT> circles_{};
    ViewerFrame colors_{};
    long long applied_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_frame_;
    // Receive thread only: the last frame handed to the window thread.
    std::optional<ViewerFrame> posted_;
    // Repeats of that frame, counted on the receive thread and read by the
    // window thread; the time is a steady-clock count.
    static constexpr std::chrono::steady_clock::rep NO_REPEAT = std::numeric_limits<std::chrono::steady_clock::rep>::min();
    std::atomic<long long> repeated_{0};
    std::atomic<std::chrono::steady_clock::rep> last_repeat_{NO_REPEAT};
    bool closing_ = false;

    std::unique_ptr<UdpReceiver> receiver_;
};

// The canvas: a cached static layer (panel, picture or plain board, mask,
// frames) redrawn only when its size changes, with the LEDs painted over it.
// A changed LED repaints its own box only.
class BoardCanvas : public QWidget {
    Q_OBJECT
public:
    explicit BoardCanvas(TrevloStandaloneEmulator& owner);

    struct LedPaint {
        LedCircle circle;
        QColor fill, outline;
        bool glow = false;  // glow ring filled with the LED's colour
    };
    QPixmap static_layer;
    std::array<LedPaint, LED_COUNT> leds{};

    // Everything one LED may paint: glow ring, lens, outline, antialiased edge.
    static QRect led_box(const LedCircle& c);

    // Paint events so far and the bounding rectangle of the last one.
    long long paint_count() const { return paints_; }
    QRect last_painted() const { return last_painted_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TrevloStandaloneEmulator& owner_;
    long long paints_ = 0;
    QRect last_painted_;
};

}  // namespace vx::deckview
