/*
 * Draws a button filled with its current colour and lets the user replace that colour from a popup
 * grid or a colour dialog. A click builds a fresh popup, whose swatches each carry one preset; the
 * last button leads to the modal dialog instead. Both ways end in confirm(), which stores the
 * colour and then signals. The popup is closed before either way goes on, and it deletes itself,
 * so only a guarded pointer to it is kept.
 */
#include "runtime/gui/colour_picker.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include "runtime/core/text.h"
#include "runtime/gui/accessibility.h"

namespace rt::gui {

namespace {

constexpr int kPaletteColumns = 8;
constexpr int kSwatchSize = 18;

// Red goes in the lowest byte and blue in the third: rgb(255, 102, 0) gives 0x0066FF. Each part
// must lie in 0 to 255, or it spills into its neighbour.
constexpr ColourValue rgb(int red, int green, int blue) {
    return static_cast<ColourValue>(red) | (static_cast<ColourValue>(green) << 8) |
           (static_cast<ColourValue>(blue) << 16);
}

// One preset colour in the palette; Enter or Space confirms it like a click.
class Swatch : public QAbstractButton {
public:
    Swatch(ColourValue colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kSwatchSize, kSwatchSize);
        // The name holds the packed value as six hex digits, so blue comes first: rgb(153, 51, 0)
        // is named "swatch-003399".
        setObjectName(QStringLiteral("swatch-%1").arg(colour, 6, 16, QLatin1Char('0')));
    }
    ColourValue colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A one-pixel pen draws one pixel past the rectangle's width and height, so without the -1
        // the right and bottom edges would be cut off.
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        painter.setPen(hasFocus() || underMouse() ? QColor(Qt::black) : QColor(Qt::gray));
        painter.setBrush(toQColor(colour_));
        painter.drawRect(outer.adjusted(2, 2, -2, -2));
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(outer);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // QAbstractButton handles Space itself; Enter has to be added here. click() emits
        // clicked(), so the keyboard takes the same path as the mouse.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // The border colour depends on underMouse(), so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    ColourValue colour_;
};

// The popup closes on Escape; a click outside closes it by being a popup.
class PalettePopup : public QFrame {
public:
    explicit PalettePopup(QWidget* owner) : QFrame(owner, Qt::Popup) {
        // Closing schedules the deletion for later rather than deleting at once, so a swatch's
        // clicked handler can close the popup it sits in and still finish.
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setObjectName(QStringLiteral("colourPalette"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

} // namespace

ColourPicker::ColourPicker(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &ColourPicker::openPalette);
}

const std::vector<ColourValue>& ColourPicker::presetColours() {
    static const std::vector<ColourValue> colours = {
        rgb(0, 0, 0),       rgb(153, 51, 0),    rgb(51, 51, 0),     rgb(0, 51, 0),
        rgb(0, 51, 102),    rgb(0, 0, 128),     rgb(51, 51, 153),   rgb(51, 51, 51),
        rgb(128, 0, 0),     rgb(255, 102, 0),   rgb(128, 128, 0),   rgb(0, 128, 0),
        rgb(0, 128, 128),   rgb(0, 0, 255),     rgb(102, 102, 153), rgb(128, 128, 128),
        rgb(255, 0, 0),     rgb(255, 153, 0),   rgb(153, 204, 0),   rgb(51, 153, 102),
        rgb(51, 204, 204),  rgb(51, 102, 255),  rgb(128, 0, 128),   rgb(153, 153, 153),
        rgb(255, 0, 255),   rgb(255, 204, 0),   rgb(255, 255, 0),   rgb(0, 255, 0),
        rgb(0, 255, 255),   rgb(0, 204, 255),   rgb(153, 51, 102),  rgb(192, 192, 192),
        rgb(255, 153, 204), rgb(255, 204, 153), rgb(255, 255, 153), rgb(204, 255, 204),
        rgb(204, 255, 255), rgb(153, 204, 255), rgb(204, 153, 255), rgb(255, 255, 255),
    };
    return colours;
}

void ColourPicker::setColour(ColourValue colour) {
    // Drops the top byte, so that the stored value can equal a preset when openPalette() looks for
    // the current swatch.
    colour_ = colour & 0x00FFFFFFu;
    update();
    notifyDescriptionChanged(this);
}

// The colour is stored before the signal, so a slot that reads colour() gets the new one.
// setColour() alone emits no colourChosen().
void ColourPicker::confirm(ColourValue colour) {
    setColour(colour);
    emit colourChosen();
}

void ColourPicker::openPalette() {
    if (popup_)
        popup_->close();
    auto* popup = new PalettePopup(this);
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);
    auto* grid = new QGridLayout;
    grid->setSpacing(1);
    column->addLayout(grid);
    Swatch* current = nullptr;
    int index = 0;
    for (const ColourValue colour : presetColours()) {
        auto* swatch = new Swatch(colour, popup);
        // Fills the grid row by row: index 10 lands in row 1, column 2.
        grid->addWidget(swatch, index / kPaletteColumns, index % kPaletteColumns);
        // The colour is captured by value, as the loop variable is gone by the time of the click.
        // The popup closes first, so it is off the screen whatever the slots of colourChosen() do.
        connect(swatch, &QAbstractButton::clicked, this, [this, popup, colour] {
            popup->close();
            confirm(colour);
        });
        if (colour == colour_)
            current = swatch;
        ++index;
    }
    auto* other = new QPushButton(Text::fromUtf8("其它颜色...").toQString(), popup);
    other->setObjectName(QStringLiteral("otherColour"));
    column->addWidget(other);
    // The popup must go before the dialog's exec(), which blocks here until the user answers.
    connect(other, &QPushButton::clicked, this, [this, popup] {
        popup->close();
        chooseOtherColour();
    });
    popup_ = popup;
    popup->adjustSize();
    // A popup is a window of its own and is placed in screen coordinates: its top-left corner goes
    // just below the button's bottom-left one.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    // Arrow keys and Enter then start from the current colour. A colour that is not a preset has
    // no swatch, and no focus is set here.
    if (current)
        current->setFocus(Qt::PopupFocusReason);
}

void ColourPicker::chooseOtherColour() {
    QColorDialog dialog(window());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setOption(QColorDialog::ShowAlphaChannel, false);
    dialog.setWindowTitle(Text::fromUtf8("颜色").toQString());
    dialog.setCurrentColor(toQColor(colour_));
    // Cancelling leaves colour_ as it was and emits nothing.
    if (dialog.exec() == QDialog::Accepted)
        confirm(toColourValue(dialog.currentColor()));
}

QSize ColourPicker::sizeHint() const {
    return QSize(41, 21);
}

void ColourPicker::paintEvent(QPaintEvent*) {
    // Its own look, whatever the visual style: a raised button face holding the colour.
    QPainter painter(this);
    const QRect whole = rect();
    painter.fillRect(whole, buttonFaceColour());
    const bool pressed = isDown();
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    // Light top and left edges with dark bottom and right ones look raised; swapping the two pens
    // while the button is down makes it look sunken.
    painter.setPen(pressed ? shadow : light);
    painter.drawLine(whole.topLeft(), whole.topRight());
    painter.drawLine(whole.topLeft(), whole.bottomLeft());
    painter.setPen(pressed ? light : shadow);
    painter.drawLine(whole.bottomLeft(), whole.bottomRight());
    painter.drawLine(whole.topRight(), whole.bottomRight());
    // The extra pixel at the right and bottom makes up for the pen: at 41 x 21 the swatch covers
    // columns 4 to 36, leaving four pixels free on each side.
    const QRect swatch = whole.adjusted(4, 4, -5, -5);
    painter.setPen(Qt::black);
    painter.setBrush(toQColor(colour_));
    painter.drawRect(swatch);
    // The focus mark is the visual style's, as on the other controls of the Tab chain.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = whole.adjusted(2, 2, -2, -2);
        focus.backgroundColor = buttonFaceColour();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

} // namespace rt::gui
