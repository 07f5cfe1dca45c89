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

namespace ui {

// The layout's controls in layout order, each with its control class. The window's members and
// the builder's look-ups both come from this one list.
#define UI_MAIN_WINDOW_CONTROLS(CONTROL)                                                           \
    CONTROL(rt::gui::Label, 标签7)                                                                 \
    CONTROL(rt::gui::SplitterBar, 分隔条1)                                                         \
    CONTROL(rt::gui::Label, 标签1)                                                                 \
    CONTROL(rt::gui::EditBox, 编辑框4)                                                             \
    CONTROL(rt::gui::Label, 标签6)                                                                 \
    CONTROL(rt::gui::PushButton, 按钮3)                                                            \
    CONTROL(rt::gui::TransparentLabel, 透明标签1)                                                  \
    CONTROL(rt::gui::Label, 标签5)                                                                 \
    CONTROL(rt::gui::ColourPicker, 颜色选择器1)                                                    \
    CONTROL(rt::gui::CheckBox, 选择框1)                                                            \
    CONTROL(rt::gui::CheckBox, 选择框2)                                                            \
    CONTROL(rt::gui::CheckBox, 选择框3)                                                            \
    CONTROL(rt::gui::Label, 标签3)                                                                 \
    CONTROL(rt::gui::DropDownList, 组合框1)                                                        \
    CONTROL(rt::gui::Label, 标签4)                                                                 \
    CONTROL(rt::gui::DropDownList, 组合框2)                                                        \
    CONTROL(rt::gui::CommonDialog, 通用对话框2)                                                    \
    CONTROL(rt::gui::CommonDialog, 通用对话框1)                                                    \
    CONTROL(rt::gui::PushButton, 按钮2)                                                            \
    CONTROL(rt::gui::PushButton, 按钮1)                                                            \
    CONTROL(rt::gui::Canvas, 画板1)                                                                \
    CONTROL(rt::gui::Label, 标签2)                                                                 \
    CONTROL(rt::gui::EditBox, 编辑框5)                                                             \
    CONTROL(rt::gui::EditBox, 编辑框1)

// The controls belong to the window; their pointers are valid until the window has closed.
struct MainWindow {
    std::unique_ptr<rt::gui::Window> window;
#define UI_DECLARE_CONTROL(Class, name) Class* name = nullptr;
    UI_MAIN_WINDOW_CONTROLS(UI_DECLARE_CONTROL)
#undef UI_DECLARE_CONTROL
};

// The window hidden, with all controls of the layout created, placed and set. Nothing is bound.
// Nothing when there is no screen to put it on.
std::unique_ptr<MainWindow> buildMainWindow();

} // namespace ui
