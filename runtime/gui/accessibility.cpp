/*
 * Gives Qt's accessibility an interface for each of the program's own control kinds.
 * installAccessibility registers accessibleKind as a factory; Qt calls it with a class name and an
 * object, and it picks the matching interface class or declines with null. The interfaces keep no
 * copies: they read text, colour and popup state from the live widget whenever they are asked.
 * Labels and the controls they name are tied together from both ends, and accessibleWidget finds
 * the widget that stands for a control on either side. The free functions below turn shown texts
 * and colours into spoken ones and announce changes.
 */
#include "runtime/gui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "runtime/gui/canvas.h"
#include "runtime/gui/colour_picker.h"
#include "runtime/gui/drop_down_list.h"
#include "runtime/gui/label.h"
#include "runtime/gui/splitter_bar.h"
#include "runtime/gui/transparent_label.h"
#include "runtime/gui/window.h"

namespace rt::gui {

namespace {

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// The labels beside widget that name it, as the label relation.
void addNamingLabels(const QWidget* widget, QAccessible::Relation match, Relations& relations) {
    // Nothing is searched unless the label relation is asked for; a widget without a parent has no
    // siblings that could name it.
    if (!(match & QAccessible::Label) || !widget->parentWidget())
        return;
    // Only direct children of the same parent are considered, so a label inside another container
    // does not name this widget.
    const QList<Label*> labels =
        widget->parentWidget()->findChildren<Label*>(Qt::FindDirectChildrenOnly);
    // The buddy is followed through its focus proxies before comparing, because the widget asked
    // about may be the inner one that takes the focus.
    for (Label* label : labels)
        if (label->buddy() && accessibleWidget(label->buddy()) == widget)
            if (QAccessibleInterface* named = QAccessible::queryAccessibleInterface(label))
                relations.append({named, QAccessible::Label});
}

// The window is a frame; Qt takes a plain top-level widget for a client area.
class AccessibleFrame : public QAccessibleWidget {
public:
    explicit AccessibleFrame(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// Speaks the label's own text as its name and points to the control it names.
class AccessibleLabel : public QAccessibleWidget {
public:
    explicit AccessibleLabel(Label* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        // A name set explicitly on the widget wins over the shown text; it comes back through the
        // base class.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return spokenText(label()->text().toQString());
        return QAccessibleWidget::text(kind);
    }

    // The other end of addNamingLabels: here the label reports its buddy, there the control
    // reports its label. Both resolve the buddy with accessibleWidget, so the two directions agree
    // on the widget.
    Relations relations(QAccessible::Relation match) const override {
        Relations found = QAccessibleWidget::relations(match);
        if ((match & QAccessible::Labelled) && label()->buddy())
            if (QAccessibleInterface* buddy =
                    QAccessible::queryAccessibleInterface(accessibleWidget(label()->buddy())))
                found.append({buddy, QAccessible::Labelled});
        return found;
    }

private:
    // The cast holds because accessibleKind creates this interface only under Label's class name,
    // which Qt passes for a Label or a class derived from it.
    Label* label() const { return static_cast<Label*>(widget()); }
};

// The caption on the canvas says its current text.
class AccessibleCaption : public QAccessibleWidget {
public:
    explicit AccessibleCaption(TransparentLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return spokenText(static_cast<TransparentLabel*>(widget())->text().toQString());
        return QAccessibleWidget::text(kind);
    }
};

// Named like any control (by the label beside it on every system), the selected entry as its
// value, and the opened list as its one child, as Qt's own box has it.
class AccessibleDropDownList : public QAccessibleWidget {
public:
    explicit AccessibleDropDownList(DropDownList* list)
        : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // The qualified call takes QComboBox's own getter, whatever DropDownList declares under
        // that name.
        if (kind == QAccessible::Value)
            return list()->QComboBox::currentText();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return list()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || !list()->view())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list()->view());
    }
    // Must agree with child(): the popup view is index 0, and anything else, null included, is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == list()->view() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    Relations relations(QAccessible::Relation match) const override {
        Relations found = QAccessibleWidget::relations(match);
        addNamingLabels(widget(), match, found);
        return found;
    }

    // Both names lead to the same toggle in doAction, so a reader may use either to open or close
    // the list.
    QStringList actionNames() const override {
        return {QAccessibleActionInterface::showMenuAction(),
                QAccessibleActionInterface::pressAction()};
    }
    void doAction(const QString& action) override {
        if (action != QAccessibleActionInterface::showMenuAction() &&
            action != QAccessibleActionInterface::pressAction())
            return;
        // The view's visibility tells whether the list is open; asking again while it is open
        // closes it.
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    DropDownList* list() const { return static_cast<DropDownList*>(widget()); }
};

// A button that opens the palette, its current colour as value and description.
class AccessibleColourPicker : public QAccessibleWidget {
public:
    explicit AccessibleColourPicker(ColourPicker* picker)
        : QAccessibleWidget(picker, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // The colour is given for both kinds, so a reader that skips the value of a button can
        // still find it in the description.
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return spokenColour(static_cast<ColourPicker*>(widget())->colour());
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State current = QAccessibleWidget::state();
        // Announces that pressing the button opens something; the other flags stay as Qt computes
        // them.
        current.hasPopup = true;
        return current;
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations found = QAccessibleWidget::relations(match);
        addNamingLabels(widget(), match, found);
        return found;
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction())
            static_cast<ColourPicker*>(widget())->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// className() includes the namespace, so a class of the same short name elsewhere does not match.
bool isClass(const QString& key, const QMetaObject& kind) {
    return key == QLatin1String(kind.className());
}

// Qt tries the names of an object's class and then its base classes, so null for an unknown key
// lets the search go on, in the end to Qt's own interfaces. A returned interface passes to Qt,
// which deletes it.
QAccessibleInterface* accessibleKind(const QString& key, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (isClass(key, Window::staticMetaObject))
        return new AccessibleFrame(widget);
    if (isClass(key, Label::staticMetaObject))
        return new AccessibleLabel(static_cast<Label*>(widget));
    if (isClass(key, TransparentLabel::staticMetaObject))
        return new AccessibleCaption(static_cast<TransparentLabel*>(widget));
    if (isClass(key, DropDownList::staticMetaObject))
        return new AccessibleDropDownList(static_cast<DropDownList*>(widget));
    if (isClass(key, ColourPicker::staticMetaObject))
        return new AccessibleColourPicker(static_cast<ColourPicker*>(widget));
    // For the canvas and the splitter bar the role is all that differs, so Qt's standard widget
    // interface is enough.
    if (isClass(key, Canvas::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::Canvas);
    if (isClass(key, SplitterBar::staticMetaObject))
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The initialiser of the local static runs on the first call alone, so repeated calls do not
    // register the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleKind);
        return true;
    }();
    (void)installed;
}

// Follows the whole chain, since a proxy may have a proxy of its own. A control without one is
// returned itself, and null gives null.
QWidget* accessibleWidget(QWidget* control) {
    QWidget* target = control;
    while (target && target->focusProxy())
        target = target->focusProxy();
    return target;
}

void setAccessibleName(QWidget* control, const Text& name) {
    // The name goes on the end of the proxy chain, as a name on the outer control would not be
    // heard when the focus lands inside.
    if (QWidget* target = accessibleWidget(control))
        target->setAccessibleName(name.toQString());
}

QString spokenText(const QString& shown) {
    QString spoken;
    spoken.reserve(shown.size());
    for (qsizetype index = 0; index < shown.size(); ++index) {
        // Skipping the mark and appending what follows handles both cases: "&Open" gives "Open",
        // "R&&D" gives "R&D". A lone "&" at the very end marks nothing and is kept.
        if (shown[index] == QLatin1Char('&') && index + 1 < shown.size())
            ++index; // the mark goes; of "&&" one "&" stays
        spoken.append(shown[index]);
    }
    return toWidgetLines(spoken);
}

QString nameFromLabel(const QString& labelText) {
    // The marks go first, then outer blanks, so that a colon followed by blanks is still found at
    // the end.
    QString name = spokenText(labelText).trimmed();
    // Adjacent colons of either width all go, and the last trim removes a blank before them:
    // "&Size ::" gives "Size". A blank between two colons stops the loop, so "Size: :" keeps its
    // first colon.
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A))) // "："
        name.chop(1);
    return name.trimmed();
}

QString spokenColour(ColourValue colour) {
    // Red is the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255. Bits above the low 24
    // are ignored.
    return QString::fromUtf8("红 %1，绿 %2，蓝 %3")
        .arg(colour & 0xFFu)
        .arg((colour >> 8) & 0xFFu)
        .arg((colour >> 16) & 0xFFu);
}

// Call it once the new name is in place, because a reader may ask for the text while handling the
// event.
void notifyNameChanged(QWidget* widget) {
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyDescriptionChanged(QWidget* widget) {
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace rt::gui
