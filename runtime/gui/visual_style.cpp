/*
 * Gives the application either Qt's plain Fusion look or a themed one whose frames, buttons and
 * highlights are shades of a single frame colour. setVisualStyle() looks the colour up and
 * installs a SchemeStyle around a Fusion style; a scheme without a colour leaves plain Fusion.
 * SchemeStyle intercepts the elements it draws itself and passes the others on to Fusion, which
 * calls back into it for the parts of a control. The current scheme is kept in one variable that
 * changes together with the application's style.
 */
#include "runtime/gui/visual_style.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

#include "runtime/gui/values.h"

namespace rt::gui {

namespace {

// Taken off red, green and blue of the button face alike: 240 becomes 208.
constexpr int kDisabledDarkening = 32;
// Outer line in the frame colour, inner line in the window colour.
constexpr int kEditFrameWidth = 2;
// Inside the button's rounded frame.
constexpr int kButtonFocusInset = 3;
// A menu: framed as a button, its current item filled as a hot button is.
constexpr int kMenuFrameDarkening = 140;
// A percentage for QColor::lighter(): 165 multiplies the brightness by 1.65. What goes past full
// brightness is taken off the saturation, so pale frame colours move towards white.
constexpr int kMenuItemLightening = 165;

VisualStyleScheme currentScheme = VisualStyleScheme::Off;

// Makes a new object at each call. The caller has to hand it to an owner, as
// QApplication::setStyle() and the QProxyStyle constructor both are.
QStyle* plainStyle() {
    return QStyleFactory::create(QStringLiteral("Fusion"));
}

QColor systemWindowColour() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
}

// A null widget gives false, here and in isReadOnlyTextEdit(), so style calls without a widget
// need no check of their own.
bool isTextEditArea(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// Asks the widget itself, because the option a text area passes for its frame does not carry the
// read-only state.
bool isReadOnlyTextEdit(const QWidget* widget) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return rich->isReadOnly();
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->isReadOnly();
    return false;
}

// The frame colour is fixed for the life of the object; another scheme takes a new SchemeStyle.
// The drawing overrides are const and keep no state between calls, so what they draw depends on
// the option, the widget, the palettes and this colour.
class SchemeStyle : public QProxyStyle {
public:
    explicit SchemeStyle(QColor frame) : QProxyStyle(plainStyle()), frame_(frame) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
        case PE_PanelLineEdit:
            // A line width of 0 means an edit without a frame of its own; it keeps the plain
            // panel.
            if (const auto* panel = qstyleoption_cast<const QStyleOptionFrame*>(option);
                panel && panel->lineWidth > 0) {
                const bool readOnly =
                    (option->state & State_ReadOnly) || isReadOnlyTextEdit(widget);
                drawEditFrame(painter, option->rect, option->state & State_Enabled, readOnly,
                              option->palette.color(QPalette::Base));
                return;
            }
            break;
        case PE_FrameLineEdit:
            return; // the panel above drew it
        case PE_PanelButtonCommand:
            drawButtonPanel(painter, option);
            return;
        case PE_FrameDefaultButton:
            return; // part of the panel
        case PE_IndicatorCheckBox:
            drawCheckIndicator(painter, option);
            return;
        case PE_PanelMenu:
        case PE_FrameMenu:
            // The plain drawing comes first, so that the scheme's outline lies on top of it.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            painter->save();
            painter->setPen(frame_.darker(kMenuFrameDarkening));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        case PE_FrameFocusRect:
            // Lists and views keep the plain look's mark on their current row.
            if (!qobject_cast<const QAbstractItemView*>(widget)) {
                drawFocusMark(painter, option);
                return;
            }
            break;
        default:
            break;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButton) {
            QProxyStyle::drawControl(element, option, painter, widget);
            // The plain look marks a button's focus only after a key moved it; a click counts.
            if (option->state & State_HasFocus) {
                QStyleOptionFocusRect focus;
                // Copies the common part, with state and palette; the rectangle is then replaced.
                focus.QStyleOption::operator=(*option);
                focus.rect = option->rect.adjusted(kButtonFocusInset, kButtonFocusInset,
                                                   -kButtonFocusInset, -kButtonFocusInset);
                drawFocusMark(painter, &focus);
            }
            return;
        }
        if (element == CE_MenuItem) {
            // The item under the pointer in the scheme's light colour, as a hot button.
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // The option is const, so the colours change in a copy. The text keeps its normal
                // colour, since the palette's highlighted text is meant for the palette's own,
                // often dark, highlight.
                QStyleOptionMenuItem themed = *item;
                themed.palette.setColor(QPalette::Highlight, frame_.lighter(kMenuItemLightening));
                themed.palette.setColor(QPalette::HighlightedText,
                                        item->palette.color(QPalette::Text));
                QProxyStyle::drawControl(element, &themed, painter, widget);
                return;
            }
        }
        if (element == CE_ShapedFrame) {
            if (isTextEditArea(widget)) {
                // The cast holds because both text edit classes derive from QAbstractScrollArea.
                // The fill comes from the viewport's palette, as the viewport is what shows the
                // text and may have a palette of its own.
                const auto* area = static_cast<const QAbstractScrollArea*>(widget);
                drawEditFrame(painter, option->rect, option->state & State_Enabled,
                              isReadOnlyTextEdit(widget),
                              area->viewport()->palette().color(QPalette::Base));
                return;
            }
            // The frame of a combo box's drop-down list. Its class is private to Qt, so it can be
            // recognised only by name.
            if (widget && widget->inherits("QComboBoxPrivateContainer")) {
                painter->save();
                painter->setPen(frame_);
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
                painter->restore();
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ComboBox) {
            // An editable box keeps the plain look, with a line edit inside it.
            if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
                box && !box->editable) {
                drawComboBox(painter, box, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Reserves room for the two lines drawEditFrame() draws; with a smaller width the contents
        // would cover the inner one.
        if (metric == PM_DefaultFrameWidth &&
            (isTextEditArea(widget) || qobject_cast<const QLineEdit*>(widget)))
            return kEditFrameWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // The list opens below the box, not over it.
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // Without this attribute the widget is not repainted as the pointer enters and leaves, and
        // the hot look would come and go late.
        if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget))
            widget->setAttribute(Qt::WA_Hover);
    }
    using QProxyStyle::polish;

private:
    QColor frameFor(bool enabled) const { return enabled ? frame_ : disabledFrameColour(); }

    // Fills first and then draws the two lines over the edge. A one-pixel pen reaches one pixel
    // beyond a rectangle's width and height, hence the shrinking: for 100 x 20, the outer line
    // runs through columns 0 and 99, the inner one through 1 and 98. Disabled and read-only edits
    // both take the button face inside, but a read-only one keeps the scheme's frame colour.
    void drawEditFrame(QPainter* painter, const QRect& rect, bool enabled, bool readOnly,
                       const QColor& fill) const {
        painter->save();
        painter->fillRect(rect, enabled && !readOnly ? fill : buttonFaceColour());
        painter->setBrush(Qt::NoBrush);
        painter->setPen(frameFor(enabled));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        painter->setPen(enabled && !readOnly ? systemWindowColour() : buttonFaceColour());
        painter->drawRect(rect.adjusted(1, 1, -2, -2));
        painter->restore();
    }

    void drawButtonPanel(QPainter* painter, const QStyleOption* option) const {
        const bool enabled = option->state & State_Enabled;
        // A checked toggle button looks the same as one held down.
        const bool pressed = option->state & (State_Sunken | State_On);
        const bool hot = enabled && (option->state & State_MouseOver);
        bool isDefault = false;
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
            isDefault = button->features & QStyleOptionButton::DefaultButton;
        // An antialiased line is centred on its path. Half a pixel inwards, a one-pixel line
        // covers whole pixels instead of blurring over two.
        const QRectF area = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(area.topLeft(), area.bottomLeft());
        const QColor light = enabled ? frame_.lighter(hot ? 175 : 165) : buttonFaceColour();
        const QColor deep = enabled ? frame_.lighter(hot ? 130 : 120) : buttonFaceColour();
        // Raised, the button runs from white through light to deep; pressed, it stays deep down to
        // the middle and then brightens. Disabled, light and deep are both the button face.
        fill.setColorAt(0, pressed ? deep : Qt::white);
        fill.setColorAt(0.5, pressed ? deep : light);
        fill.setColorAt(1, pressed ? light : deep);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(fill);
        painter->setPen(QPen(enabled ? frame_.darker(isDefault ? 170 : 140) : disabledFrameColour(),
                             isDefault ? 2.0 : 1.0));
        // The two-pixel line needs another half pixel: centred 1 pixel inside, it covers 0 to 2
        // and stays within the option's rectangle.
        const QRectF outline = isDefault ? area.adjusted(0.5, 0.5, -0.5, -0.5) : area;
        painter->drawRoundedRect(outline, 3, 3);
        painter->restore();
    }

    void drawCheckIndicator(QPainter* painter, const QStyleOption* option) const {
        const bool enabled = option->state & State_Enabled;
        const bool hot = enabled && (option->state & State_MouseOver);
        const QRect box = option->rect.adjusted(0, 0, -1, -1);
        painter->save();
        painter->fillRect(box, hot ? frame_.lighter(170) : QColor(Qt::white));
        // A factor of 100 leaves the disabled colour as it is.
        painter->setPen(frameFor(enabled).darker(enabled ? 130 : 100));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(box);
        if (option->state & State_On) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(enabled ? frame_.darker(250) : disabledFrameColour(), 2.0));
            // For a 13 x 13 indicator the box is 12 x 12 and this runs from 3 to 9, so the tick
            // goes from (3, 6) through (5.4, 9) to (9, 3).
            const QRectF inner = QRectF(box).adjusted(3, 3, -3, -3);
            QPainterPath tick;
            tick.moveTo(inner.left(), inner.center().y());
            tick.lineTo(inner.left() + inner.width() * 0.4, inner.bottom());
            tick.lineTo(inner.right(), inner.top());
            painter->drawPath(tick);
        }
        painter->restore();
    }

    // A dotted line of alternate pixels, shown whenever the control has the focus, also when a
    // click gave it and before any key was pressed.
    static void drawFocusMark(QPainter* painter, const QStyleOption* option) {
        const QRect mark = option->rect.adjusted(0, 0, -1, -1);
        if (mark.width() < 1 || mark.height() < 1)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        // Width 0 is a cosmetic pen, one device pixel wide under any scaling. The dash pattern
        // counts in pen widths: one pixel drawn, one left out.
        QPen dotted(option->palette.color(QPalette::WindowText), 0);
        dotted.setDashPattern({1.0, 1.0});
        painter->setPen(dotted);
        painter->drawRect(mark);
        painter->restore();
    }

    // Draws the frame, the arrow button and the focus mark. The current text is not drawn here;
    // QComboBox asks for it separately as the box's label.
    void drawComboBox(QPainter* painter, const QStyleOptionComboBox* box,
                      const QWidget* widget) const {
        const bool enabled = box->state & State_Enabled;
        drawEditFrame(painter, box->rect, enabled, false, Qt::white);
        QStyleOptionButton arrowButton;
        arrowButton.QStyleOption::operator=(*box);
        // Cut to the inside of the frame, so that the button does not paint over its lines.
        arrowButton.rect = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget)
                               .intersected(box->rect.adjusted(kEditFrameWidth, kEditFrameWidth,
                                                               -kEditFrameWidth, -kEditFrameWidth));
        arrowButton.features = QStyleOptionButton::None;
        // The sunken state belongs to the whole box; the arrow button shows it when the arrow is
        // the active part.
        if (box->activeSubControls != SC_ComboBoxArrow)
            arrowButton.state &= ~State_Sunken;
        drawButtonPanel(painter, &arrowButton);
        QStyleOption arrow = *box;
        arrow.rect = arrowButton.rect.adjusted(3, 3, -3, -3);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
        if (box->state & State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(*box);
            focus.rect = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget);
            // Goes through proxy() and so reaches drawPrimitive() above, which draws the dotted
            // mark because a combo box is no item view.
            proxy()->drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    QColor frame_;
};

} // namespace

// An empty result stands for the plain look; it covers Off and any value without a case here.
std::optional<QColor> schemeFrameColour(VisualStyleScheme scheme) {
    switch (scheme) {
    case VisualStyleScheme::Blue:
        return QColor(123, 158, 189);
    case VisualStyleScheme::OliveGreen:
        return QColor(164, 185, 127);
    case VisualStyleScheme::Silver:
        return QColor(198, 197, 215);
    default:
        return std::nullopt;
    }
}

// Computed at each call, so it follows the button face. Channels stop at 0: a face value of 20
// gives 0, not a negative number, which QColor would reject.
QColor disabledFrameColour() {
    const QColor face = buttonFaceColour();
    return QColor(std::max(face.red() - kDisabledDarkening, 0),
                  std::max(face.green() - kDisabledDarkening, 0),
                  std::max(face.blue() - kDisabledDarkening, 0));
}

// Installs the plain style first, so a scheme without a colour can simply return. setStyle() takes
// ownership and deletes the former style, so no pointer to that one may be kept across this call.
// The scheme is recorded after its style is in place: code that runs while widgets are being
// restyled still reads Off from visualStyle().
void setVisualStyle(VisualStyleScheme scheme) {
    QApplication::setStyle(plainStyle());
    currentScheme = VisualStyleScheme::Off;
    const std::optional<QColor> frame = schemeFrameColour(scheme);
    if (!frame)
        return;
    QApplication::setStyle(new SchemeStyle(*frame));
    currentScheme = scheme;
}

// Off also after a request for a scheme that has no frame colour.
VisualStyleScheme visualStyle() {
    return currentScheme;
}

} // namespace rt::gui
