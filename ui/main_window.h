#pragma once
// The main window built from the layout, with every control reachable by its layout name.
#include <memory>

#include "runtime/gui/canvas.h"
#include "runtime/gui/check_box.h"
#include "runtime/gui/colour_picker.h"
#include "runtime/gui/common_dialog.h"
#include "runtime/gui/drop_down_list.h"
#include "runtime/gui/edit_box.h"
#include "runtime/gui/label.h"
#include "runtime/gui/push_button.h"
#include "runtime/gui/splitter_bar.h"
#include "runtime/gui/transparent_label.h"
#include "runtime/gui/window.h"
#include "ui/layout.h"

namespace ui {

// The control class of each kind of the layout.
template <Kind> struct ControlClassOf;
template <> struct ControlClassOf<Kind::Label> { using type = rt::gui::Label; };
template <> struct ControlClassOf<Kind::SplitterBar> { using type = rt::gui::SplitterBar; };
template <> struct ControlClassOf<Kind::EditBox> { using type = rt::gui::EditBox; };
template <> struct ControlClassOf<Kind::MultiLineEditBox> { using type = rt::gui::EditBox; };
template <> struct ControlClassOf<Kind::PushButton> { using type = rt::gui::PushButton; };
template <> struct ControlClassOf<Kind::TransparentLabel> {
    using type = rt::gui::TransparentLabel;
};
template <> struct ControlClassOf<Kind::ColourPicker> { using type = rt::gui::ColourPicker; };
template <> struct ControlClassOf<Kind::CheckBox> { using type = rt::gui::CheckBox; };
template <> struct ControlClassOf<Kind::DropDownList> { using type = rt::gui::DropDownList; };
template <> struct ControlClassOf<Kind::SaveDialog> { using type = rt::gui::CommonDialog; };
template <> struct ControlClassOf<Kind::OpenDialog> { using type = rt::gui::CommonDialog; };
template <> struct ControlClassOf<Kind::Canvas> { using type = rt::gui::Canvas; };
template <Kind kind> using ControlClass = typename ControlClassOf<kind>::type;

// One member a row of the layout, of its kind's class and named as the control is. The controls
// belong to the window; their pointers are valid until the window has closed.
struct MainWindow {
    std::unique_ptr<rt::gui::Window> window;
#define UI_DECLARE_CONTROL(kind, name, ...) ControlClass<Kind::kind>* name = nullptr;
    UI_LAYOUT_CONTROLS(UI_DECLARE_CONTROL)
#undef UI_DECLARE_CONTROL
};

// The window hidden, with all controls of the layout created, placed and set. Nothing is bound.
// Nothing when there is no screen to put it on.
std::unique_ptr<MainWindow> buildMainWindow();

} // namespace ui
