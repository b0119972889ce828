#pragma once
// Font families of the application. The widgets name "Segoe UI", "Consolas"
// and "Arial"; where those are not installed (as on Linux) the toolkit is told
// to use free families of close width instead, so layouts keep their sizes.

#include <QFont>
#include <QString>

#include "vx_theme.hpp"

namespace vx::app {

// Installs the substitutions once; call after the toolkit has started.
void install_font_substitutions();

// A font by family, point size and style words ("bold", "italic",
// "underline", "overstrike"/"strikeout", "normal", "roman").
QFont make_font(const QString& family, int point_size, const QString& style = {});
QFont make_font(const FontSpec& spec, int default_point_size = 9);

// The families of the application's look.
inline const QString UI_FAMILY = QStringLiteral("Segoe UI");
inline const QString MONO_FAMILY = QStringLiteral("Consolas");

}  // namespace vx::app
