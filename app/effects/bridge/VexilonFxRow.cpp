/*
 * Lays out a caption, a non-editable combo box, a button and a note in one row, and passes the
 * box's current text to the caller's callback when the button is pressed. The constructor builds
 * the widgets first and ends with refill, which needs the box to exist. Later refills carry the
 * choice over by its text, not its index, so entries may move within the list.
 */
#include "VexilonFxRow.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "fonts.hpp"
#include "guarded.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {

QLabel* label(QWidget* parent, const char* text, const QFont& font, const std::string& colour) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(QString::fromStdString(colour)));
    return l;
}

}  // namespace

VexilonFxRow::VexilonFxRow(QWidget* parent, const std::vector<std::string>& labels,
                           std::function<void(const std::string&)> apply)
    : QWidget(parent) {
    // The style sheet's selector matches this object name, so the background applies to the row
    // and not to its child widgets.
    setObjectName("vexilon_fx_row");
    setAutoFillBackground(true);
    setStyleSheet(QString("#vexilon_fx_row { background: %1; }").arg(QString::fromStdString(color("CHARCOAL"))));
    auto* row = new QHBoxLayout(this);
    // The deck's place for the row gives the space around it.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(label(this, "LOAD EFFECT", make_font(UI_FAMILY, 8, "bold"), color("TEXT_DIM")));

    combo_ = new QComboBox(this);
    combo_->setObjectName("vexilon_effect_combo");
    combo_->setEditable(false);
    const QFont mono = make_font("Consolas", 9);
    combo_->setFont(mono);
    combo_->setMinimumContentsLength(24);
    // The width follows the 24-character minimum instead of the entries, so a refill with longer
    // labels does not widen the row.
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(combo_);

    ModernButton::Options o;
    o.text = "APPLY FX";
    o.bg = color("SURFACE_LIGHT");
    o.fg = "white";
    o.width = 9;
    o.font = make_font(UI_FAMILY, 8, "bold");
    o.command = [this, apply = std::move(apply)] {
        guarded("APPLY FX", [&] {
            if (apply) apply(vexilon_effect_var());
        });
    };
    apply_ = new ModernButton(this, o);
    row->addWidget(apply_);
    row->addWidget(label(this, "Shared effect list: Vexilon / Emulator / FX Editor", make_font(UI_FAMILY, 8), color("SYS")));
    row->addStretch(1);
    refill(labels);
}

void VexilonFxRow::refill(const std::vector<std::string>& labels) {
    // The same choices leave the box and its choice as they are.
    if (combo_ && combo_->count() == static_cast<int>(labels.size())) {
        // The scan stops at the first difference, so i reaches the count only when each label
        // matches in order; a reordered list is rebuilt.
        int i = 0;
        while (i < combo_->count() && combo_->itemText(i).toStdString() == labels[static_cast<std::size_t>(i)]) ++i;
        if (i == combo_->count()) return;
    }
    // The text must be read before clear(), which empties it.
    const std::string chosen = vexilon_effect_var();
    combo_->clear();
    for (const auto& l : labels) combo_->addItem(QString::fromStdString(l));
    const int keep = combo_->findText(QString::fromStdString(chosen), Qt::MatchExactly);
    // With "B" chosen, a new list of "A", "B" gives index 1; a list without "B" gives 0, and an
    // empty list gives -1, no selection.
    combo_->setCurrentIndex(keep >= 0 ? keep : (labels.empty() ? -1 : 0));
}

std::string VexilonFxRow::vexilon_effect_var() const { return combo_ ? combo_->currentText().toStdString() : std::string(); }

}  // namespace vx::app
