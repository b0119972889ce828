#include "fonts.hpp"

#include <QFontDatabase>
#include <QStringList>

namespace vx::app {

void install_font_substitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    // Liberation Sans has the digit advance of "Segoe UI" (widths given in
    // characters measure "0"), Liberation Mono is the metric twin of the
    // monospace the entries name; DejaVu is the last resort.
    const struct {
        const char* family;
        QStringList substitutes;
    } table[] = {
        {"Segoe UI", {"Liberation Sans", "DejaVu Sans"}},
        {"Consolas", {"Liberation Mono", "DejaVu Sans Mono"}},
        {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    };
    for (const auto& row : table) {
        const QString family = QString::fromLatin1(row.family);
        if (QFontDatabase::hasFamily(family)) continue;
        QFont::insertSubstitutions(family, row.substitutes);
    }
}

QFont make_font(const QString& family, int point_size, const QString& style) {
    QFont f(family);
    if (point_size > 0) f.setPointSize(point_size);
    f.setBold(false);
    for (const QString& word : style.toLower().split(' ', Qt::SkipEmptyParts)) {
        if (word == "bold") f.setBold(true);
        else if (word == "italic") f.setItalic(true);
        else if (word == "underline") f.setUnderline(true);
        else if (word == "overstrike" || word == "strikeout") f.setStrikeOut(true);
        else if (word == "normal") f.setBold(false);
        else if (word == "roman") f.setItalic(false);
    }
    return f;
}

QFont make_font(const FontSpec& spec, int default_point_size) {
    return make_font(QString::fromStdString(spec.family), spec.size.value_or(default_point_size),
                     QString::fromStdString(spec.style));
}

}  // namespace vx::app
