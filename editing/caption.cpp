/*
 * Carries the state of the tool controls over to the caption label 透明标签1. Each control's handler
 * reads the control's current value when called and sets one property of the label; nothing is
 * kept between calls, so they can run in any order. The last two handlers concern the label's
 * place instead.
 */
#include "editing/handlers.h"

#include "runtime/gui/font_description.h"
#include "runtime/gui/send_message.h"
#include "ui/main_window.h"

namespace editing {

namespace {

using rt::gui::FontDescription;

constexpr int kCaptionHomeLeft = 6;
constexpr int kCaptionHomeTop = 8;

// The bold, italic and underline members are set as integers, so a ticked box gives 1 and a clear
// one 0.
std::int32_t flagOf(const rt::gui::CheckBox& box) {
    return box.checked() ? 1 : 0;
}

} // namespace

void captionTextChanged(ui::MainWindow& window) {
    const rt::Text text = window.编辑框1->text();
    window.透明标签1->setText(text);
}

void captionFaceSelected(ui::MainWindow& window) {
    const rt::Text face = window.组合框1->currentText();
    window.透明标签1->setFontMember(FontDescription::kFaceName, face);
}

void captionSizeSelected(ui::MainWindow& window) {
    // The entry is text, so it goes through a number to a whole one: "12" sets 12.
    const double size = rt::toNumber(window.组合框2->currentText());
    window.透明标签1->setFontMember(FontDescription::kSize, rt::truncateToInt(size));
}

void captionBoldClicked(ui::MainWindow& window) {
    window.透明标签1->setFontMember(FontDescription::kBold, flagOf(*window.选择框1));
}

void captionItalicClicked(ui::MainWindow& window) {
    window.透明标签1->setFontMember(FontDescription::kItalic, flagOf(*window.选择框2));
}

void captionUnderlineClicked(ui::MainWindow& window) {
    window.透明标签1->setFontMember(FontDescription::kUnderline, flagOf(*window.选择框3));
}

void captionColourChosen(ui::MainWindow& window) {
    window.透明标签1->setTextColour(window.颜色选择器1->colour());
}

// Two moves, each with its own redraw: across first, then up or down.
void captionResetPosition(ui::MainWindow& window) {
    window.透明标签1->setLeft(kCaptionHomeLeft);
    window.透明标签1->setTop(kCaptionHomeTop);
}

// As a press on a title bar: the caption follows the pointer until the button is released.
void captionPressed(ui::MainWindow& window) {
    rt::gui::SendMessageA(window.透明标签1, rt::gui::WM_NCLBUTTONDOWN, rt::gui::HTCAPTION, 0);
}

} // namespace editing
