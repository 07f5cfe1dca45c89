#include "ui/main_window.h"

#include <map>
#include <string>

#include <QGuiApplication>

#include "resources/embedded.h"
#include "runtime/gui/accessibility.h"
#include "ui/layout.h"

namespace ui {

namespace {

rt::Text text(std::string_view utf8) {
    return rt::Text::fromUtf8(utf8);
}

// Keeps only borrowed pointers and frees nothing, so it can go away once the window is built.
class Builder {
public:
    explicit Builder(rt::gui::Window& window) : window_(window) {}

    // The three passes depend on their order: every widget must exist before children move to
    // their parents, and stacking comes last because lower() works among the siblings of the
    // current parent.
    void createControls() {
        for (const ControlRow& row : controlRows())
            create(row);
        // A child made before its parent (the caption label before the canvas) moves in now.
        for (const ControlRow& row : controlRows()) {
            // Dialogs are not in widgets_, so the count() test leaves them out.
            if (row.parent == kMainWindow || !widgets_.count(std::string(row.name)))
                continue;
            QWidget* child = widgets_.at(std::string(row.name));
            // A parent name that matches no widget makes at() throw here.
            child->setParent(widgets_.at(std::string(row.parent)));
            // Changing the parent hides a widget and resets its position, so both are set again.
            // The coordinates now count from the new parent: 透明标签1 at 6, 8 inside the canvas at
            // 24, 184 lies at 30, 192 in the window.
            child->setGeometry(row.left, row.top, row.width, row.height);
            child->setVisible(row.shown);
        }
        // Each control goes below all made before it: the earlier lies on top.
        for (const ControlRow& row : controlRows())
            if (auto found = widgets_.find(std::string(row.name)); found != widgets_.end())
                found->second->lower();
    }

    // Requires that createControls() has run. The result of find() is used without a null test, so
    // each settings name must belong to a control of the class asked for.
    void applySettings() {
        for (const LabelSettings& settings : labelSettings()) {
            auto* label = find<rt::gui::Label>(settings.name);
            label->setText(text(settings.text));
            label->setTextColour(settings.colour);
            label->setWordWrap(settings.wordWrap);
        }
        for (const TransparentLabelSettings& settings : transparentLabelSettings()) {
            auto* label = find<rt::gui::TransparentLabel>(settings.name);
            label->setText(text(settings.text));
            label->setTextColour(settings.colour);
        }
        for (const PushButtonSettings& settings : pushButtonSettings()) {
            auto* button = find<rt::gui::PushButton>(settings.name);
            button->setText(text(settings.text));
            button->setDefault(settings.isDefault);
        }
        for (const CheckBoxSettings& settings : checkBoxSettings()) {
            auto* box = find<rt::gui::CheckBox>(settings.name);
            box->setText(text(settings.text));
            box->setChecked(settings.checked);
        }
        for (const DropDownListSettings& settings : dropDownListSettings()) {
            auto* list = find<rt::gui::DropDownList>(settings.name);
            std::vector<rt::Text> entries;
            for (std::string_view entry : settings.entries)
                entries.push_back(text(entry));
            // The entries go in before the selection, which refers to a position among them.
            list->setEntries(entries);
            list->select(settings.selected);
        }
        // Single-line and multi-line boxes share one class, so this loop serves both kinds.
        for (const EditBoxSettings& settings : editBoxSettings())
            find<rt::gui::EditBox>(settings.name)->setText(text(settings.text));
        for (const ColourPickerSettings& settings : colourPickerSettings())
            find<rt::gui::ColourPicker>(settings.name)->setColour(settings.colour);
        for (const CommonDialogSettings& settings : commonDialogSettings()) {
            // Dialogs are found through the second map that find() searches.
            auto* dialog = find<rt::gui::CommonDialog>(settings.name);
            dialog->setTitle(text(settings.title));
            dialog->setFileName(text(settings.fileName));
            dialog->setFilter(text(settings.filter));
            dialog->setDefaultExtension(text(settings.defaultExtension));
            dialog->setFileMustExist(settings.fileMustExist);
            dialog->setFolderMustExist(settings.folderMustExist);
            dialog->setConfirmOverwrite(settings.confirmOverwrite);
            dialog->setReadOnlyBoxHidden(settings.readOnlyBoxHidden);
        }
    }

    // Names for screen readers; what is drawn stays as it is.
    void applyAccessibleNames() {
        for (const AccessibleSettings& settings : accessibleSettings()) {
            QWidget* control = widgets_.at(std::string(settings.name));
            if (!settings.labelledBy.empty())
                find<rt::gui::Label>(settings.labelledBy)->setBuddy(control);
            if (!settings.accessibleName.empty())
                rt::gui::setAccessibleName(control, text(settings.accessibleName));
        }
    }

    // Tab goes opposite to the layout order; Enter falls to the default buttons in layout order.
    void applyKeyboard() {
        std::vector<QWidget*> tabStops;
        std::vector<QAbstractButton*> defaultButtons;
        for (const ControlRow& row : controlRows()) {
            // Inserting at the front reverses the rows: 分隔条1 is the first tab stop among them and
            // ends up last, while 编辑框5 comes to the front. Disabled controls are listed too. A row
            // with a tab stop must be a widget, or at() throws.
            if (row.tabStop)
                tabStops.insert(tabStops.begin(), widgets_.at(std::string(row.name)));
            if (row.kind == Kind::PushButton) {
                auto* button = find<rt::gui::PushButton>(row.name);
                // Reads the state set by applySettings(); run earlier, this would miss the table's
                // choice.
                if (button->isDefault())
                    defaultButtons.push_back(button);
            }
        }
        window_.setTabStops(std::move(tabStops));
        window_.setDefaultButtons(std::move(defaultButtons));
    }

    // Looks among the widgets first, then the dialogs. Gives null for an unknown name and also for
    // a known one of another class, since qobject_cast checks the real type.
    template <class T> T* find(std::string_view name) const {
        const std::string key(name);
        if (auto widget = widgets_.find(key); widget != widgets_.end())
            return qobject_cast<T*>(widget->second);
        if (auto object = objects_.find(key); object != objects_.end())
            return qobject_cast<T*>(object->second);
        return nullptr;
    }

private:
    // A parent that is not made yet is replaced by the window for the time being. That happens to
    // 透明标签1, whose row precedes the canvas; createControls() moves it afterwards.
    QWidget* parentOf(const ControlRow& row) const {
        if (row.parent == kMainWindow)
            return &window_;
        auto parent = widgets_.find(std::string(row.parent));
        return parent == widgets_.end() ? &window_ : parent->second;
    }

    // Every Kind needs a case that sets widget or returns, because the code after the switch uses
    // the pointer unchecked.
    void create(const ControlRow& row) {
        QWidget* parent = parentOf(row);
        QWidget* widget = nullptr;
        switch (row.kind) {
        case Kind::Label:
            widget = new rt::gui::Label(parent);
            break;
        case Kind::SplitterBar:
            widget = new rt::gui::SplitterBar(parent);
            break;
        case Kind::EditBox:
            // Line mode and border are constructor arguments, so the row's kind settles both.
            widget = new rt::gui::EditBox(parent, rt::gui::EditBox::Lines::Single,
                                          rt::gui::EditBox::Border::Sunken);
            break;
        case Kind::MultiLineEditBox:
            widget = new rt::gui::EditBox(parent, rt::gui::EditBox::Lines::Multi,
                                          rt::gui::EditBox::Border::ThinLine);
            break;
        case Kind::PushButton:
            widget = new rt::gui::PushButton(parent);
            break;
        case Kind::TransparentLabel:
            widget = new rt::gui::TransparentLabel(parent);
            break;
        case Kind::ColourPicker:
            widget = new rt::gui::ColourPicker(parent);
            break;
        case Kind::CheckBox:
            widget = new rt::gui::CheckBox(parent);
            break;
        case Kind::DropDownList:
            widget = new rt::gui::DropDownList(parent);
            break;
        case Kind::Canvas:
            widget = new rt::gui::Canvas(parent);
            break;
        case Kind::SaveDialog:
        case Kind::OpenDialog: {
            // A common dialog has no window of its own in the main window.
            auto* dialog = new rt::gui::CommonDialog(
                &window_, row.kind == Kind::SaveDialog ? rt::gui::CommonDialog::Kind::Save
                                                       : rt::gui::CommonDialog::Kind::Open);
            dialog->setObjectName(
                QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
            // Filed apart from the widgets, and left before the shared code below, so a dialog
            // gets no geometry, focus or visibility from its row.
            objects_.emplace(std::string(row.name), dialog);
            return;
        }
        }
        widget->setObjectName(
            QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())));
        widget->setGeometry(row.left, row.top, row.width, row.height);
        widget->setEnabled(row.enabled);
        // Takes the control out of the Tab order but lets a click still focus it. A control that
        // takes no Tab focus, such as one with NoFocus, keeps its policy rather than gaining click
        // focus.
        if (!row.tabStop && widget->focusPolicy() & Qt::TabFocus)
            widget->setFocusPolicy(Qt::ClickFocus);
        widget->setVisible(row.shown);
        // emplace() keeps the first entry under a name, so names must be unique.
        widgets_.emplace(std::string(row.name), widget);
    }

    rt::gui::Window& window_;
    std::map<std::string, QWidget*> widgets_;
    std::map<std::string, QObject*> objects_;
};

} // namespace

std::unique_ptr<MainWindow> buildMainWindow() {
    if (!QGuiApplication::primaryScreen())
        return nullptr;
    const auto picture = resources::initialCanvasPicture();
    const rt::Bytes pictureBytes(reinterpret_cast<const char*>(picture.data()),
                                 static_cast<qsizetype>(picture.size()));
    // Decoded while the controls are made.
    rt::gui::Canvas::decodeAhead(pictureBytes);
    const WindowSettings& settings = windowSettings();
    auto built = std::make_unique<MainWindow>();
    built->window = std::make_unique<rt::gui::Window>(settings.outerWidth, settings.outerHeight);
    rt::gui::Window& window = *built->window;
    window.setTitle(text(settings.title));
    window.setIconFromIco(resources::programIcon());

    Builder builder(window);
    builder.createControls();
    builder.applySettings();
    builder.applyKeyboard();
    builder.applyAccessibleNames();

    MainWindow& w = *built;
#define UI_FIND_CONTROL(kind, name, ...) w.name = builder.find<ControlClass<Kind::kind>>(#name);
    UI_LAYOUT_CONTROLS(UI_FIND_CONTROL)
#undef UI_FIND_CONTROL

    w.画板1->setBackgroundPicture(pictureBytes);
    // The window never grows past the screen; a picture larger than it scrolls under the tools.
    window.scrollWhenLimited(*w.画板1);
    return built;
}

} // namespace ui
