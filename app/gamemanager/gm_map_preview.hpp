#pragma once
// The MAP PREVIEW canvas of the GAME MANAGER's Button Maps page.

#include <QWidget>

#include "map_preview.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

// Paints the plan of its map at its size.
class GmMapPreview : public QWidget {
public:
    explicit GmMapPreview(QWidget* parent);
    void show_map(const json& controls) {
        controls_ = controls;
        update();
    }
    MapPreviewPlan plan() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    json controls_ = json::object();
};

}  // namespace vx::app
