/*
 * Checks the topic table by itself, then drives a help window as a user would, with simulated keys
 * and clicks, and reads the outcome from the list, the viewer, the status text and the clipboard.
 * Each fixture test starts from a new window showing topic 1; the shortcut test builds its own,
 * which it also has to make active. Widgets need a QApplication to exist before the first of them
 * is created.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include "ModernButton.hpp"
#include "VexilonHelp.hpp"
#include "help_topics.hpp"

namespace vx::app {
namespace {

std::vector<std::string> listed(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Looks the button up by object name, not by its visible text. A failed ASSERT_NE leaves only this
// helper, so the calling test still runs on to its own checks.
void click(QWidget* top, const char* name) {
    auto* b = top->findChild<ModernButton*>(name);
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = std::make_unique<QWidget>();
        help_ = new VexilonHelp(top_.get());
        top_->show();
    }
    void type(const std::string& text) {
        // Typed keys are added to what the box holds: without this, "  SaVe " after "save" would
        // search for "save  SaVe ".
        help_->search_entry()->clear();
        QTest::keyClicks(help_->search_entry(), QString::fromStdString(text));
    }
    std::unique_ptr<QWidget> top_;
    VexilonHelp* help_ = nullptr;
};

TEST(HelpTopics, TwentyFiveUniqueNumberedTitlesAndTheCurrentDatabaseName) {
    const auto& topics = help_topics();
    ASSERT_EQ(topics.size(), 25u);
    for (std::size_t i = 0; i < topics.size(); ++i) {
        // With position 0, rfind can match only at the start, which makes this a prefix test:
        // entry 0 must begin with "1) " and entry 24 with "25) ".
        EXPECT_EQ(topics[i].title.rfind(std::to_string(i + 1) + ") ", 0), 0u) << topics[i].title;
        EXPECT_FALSE(topics[i].body.empty()) << topics[i].title;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(topics[i].title, topics[j].title);
    }
    EXPECT_EQ(topics[0].title, "1) Quick Start");
    EXPECT_EQ(topics[24].title, "25) Control Reference: CONTROLLER CONFIG");
    // The legacy name may appear, but only beside the current one.
    for (const auto& t : topics)
        if (t.body.find("VX_GameData.json") != std::string::npos) {
            // The older name is not a substring of the V3 name, so the two finds cannot satisfy
            // each other.
            EXPECT_NE(t.body.find("VX_GameData_V3.json"), std::string::npos) << t.title;
        }
}

TEST_F(HelpWindow, OpensOnTheFirstTopicWithEveryTopicListed) {
    EXPECT_EQ(top_->windowTitle(), "VEXILON HELP");
    EXPECT_EQ(top_->size(), QSize(1240, 880));
    EXPECT_EQ(top_->minimumSize(), QSize(980, 700));
    EXPECT_EQ(help_->topic_list()->count(), 25);
    EXPECT_EQ(help_->current_topic(), "1) Quick Start");
    EXPECT_EQ(help_->status(), "Viewing: 1) Quick Start");

    // Header and a blank line, then the body with "## " dropped and bullets kept whole.
    const QTextDocument* doc = help_->viewer()->document();
    EXPECT_EQ(doc->firstBlock().text(), "1) Quick Start");
    EXPECT_EQ(doc->firstBlock().next().text(), "");
    const std::string shown = doc->toPlainText().toStdString();
    EXPECT_NE(shown.find("\nFirst setup in nine steps\n"), std::string::npos);
    EXPECT_EQ(shown.find("## "), std::string::npos);
    EXPECT_NE(shown.find("\n- Effect: "), std::string::npos);
    EXPECT_TRUE(help_->viewer()->isReadOnly());
}

TEST_F(HelpWindow, SearchTrimsFoldsCaseKeepsTableOrderAndFindsBodies) {
    type("save");
    const auto plain = listed(help_->topic_list());
    EXPECT_EQ(help_->status(), std::to_string(plain.size()) + " topic(s) found.");
    EXPECT_EQ(plain, matching_help_topics("save"));
    type("  SaVe ");
    EXPECT_EQ(listed(help_->topic_list()), plain);
    EXPECT_LT(plain.size(), 25u);
    EXPECT_GT(plain.size(), 1u);
    // Table order, no ranking.
    for (std::size_t i = 1; i < plain.size(); ++i)
        EXPECT_LT(std::stoi(plain[i - 1]), std::stoi(plain[i]));
    // The shown topic stays, and no row is left selected.
    EXPECT_EQ(help_->current_topic(), "1) Quick Start");
    EXPECT_TRUE(help_->topic_list()->selectedItems().isEmpty());

    // A caption found only in bodies.
    type("bake audio");
    EXPECT_EQ(listed(help_->topic_list()), std::vector<std::string>{"24) Control Reference: FX EDITOR"});
}

TEST_F(HelpWindow, NoMatchEmptiesTheListAndReturnDoesNothing) {
    // Starts from topic 6 because a fall back to the opening topic would go unnoticed if topic 1
    // were shown.
    help_->display_topic("6) GAME MANAGER Tab");
    type("zzqq");
    EXPECT_EQ(help_->topic_list()->count(), 0);
    EXPECT_EQ(help_->status(), "No matching topics.");
    QTest::keyClick(help_->search_entry(), Qt::Key_Return);
    EXPECT_EQ(help_->current_topic(), "6) GAME MANAGER Tab");
    EXPECT_EQ(help_->status(), "No matching topics.");

    click(top_.get(), "CLEAR");
    EXPECT_EQ(help_->topic_list()->count(), 25);
    EXPECT_EQ(help_->search_entry()->text(), "");
    EXPECT_EQ(help_->status(), "Search cleared.");
}

TEST_F(HelpWindow, ReturnAndRowSelectionShowTopics) {
    type("cuevane");
    QTest::keyClick(help_->search_entry(), Qt::Key_Return);
    ASSERT_FALSE(help_->visible_topics().empty());
    EXPECT_EQ(help_->current_topic(), help_->visible_topics().front());
    EXPECT_EQ(help_->topic_list()->currentRow(), 0);

    type("");
    // Row 13 is topic 14 only in the unfiltered list, so the search is emptied first.
    help_->topic_list()->setCurrentRow(13);
    EXPECT_EQ(help_->current_topic(), "14) CONTROLLER CONFIG Tab");
    EXPECT_EQ(help_->status(), "Viewing: 14) CONTROLLER CONFIG Tab");
    help_->display_topic("99) Not a topic");
    EXPECT_EQ(help_->current_topic(), "14) CONTROLLER CONFIG Tab");
}

TEST_F(HelpWindow, CopyTopicCopiesTitleTwoBreaksAndTheStoredBody) {
    click(top_.get(), "COPY TOPIC");
    // Compares with the stored body, so the copy must keep the "## " marks that the viewer drops.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "1) Quick Start\n\n" + help_topics()[0].body);
    EXPECT_EQ(help_->status(), "Copied: 1) Quick Start");

    // Replaces the real writer so that a refused copy can be tested without depending on the
    // system clipboard.
    help_->clipboard_writer = [](const QString&) { return false; };
    help_->copy_current_topic();
    EXPECT_EQ(help_->status(), "Clipboard copy failed.");
}

TEST(HelpWindowShortcut, CtrlFFocusesTheSearchWithItsTextSelected) {
    QWidget top;
    auto* help = new VexilonHelp(&top);
    top.show();
    // A widget has focus only inside the active window, so the hasFocus check needs this.
    QApplication::setActiveWindow(&top);
    help->search_entry()->setText("pulse");
    // Focus starts on the list, so the check below passes only if the shortcut moves it.
    help->topic_list()->setFocus();
    QTest::keyClick(&top, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(help->search_entry()->hasFocus());
    EXPECT_EQ(help->search_entry()->selectedText(), "pulse");
}

}  // namespace
}  // namespace vx::app
