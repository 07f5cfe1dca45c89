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

// The controls belong to the window; their pointers are valid until the window has closed.
struct MainWindow {
    std::unique_ptr<rt::gui::Window> window;
    rt::gui::Label* 标签7 = nullptr;
    rt::gui::SplitterBar* 分隔条1 = nullptr;
    rt::gui::Label* 标签1 = nullptr;
    rt::gui::EditBox* 编辑框4 = nullptr;
    rt::gui::Label* 标签6 = nullptr;
    rt::gui::PushButton* 按钮3 = nullptr;
    rt::gui::TransparentLabel* 透明标签1 = nullptr;
    rt::gui::Label* 标签5 = nullptr;
    rt::gui::ColourPicker* 颜色选择器1 = nullptr;
    rt::gui::CheckBox* 选择框1 = nullptr;
    rt::gui::CheckBox* 选择框2 = nullptr;
    rt::gui::CheckBox* 选择框3 = nullptr;
    rt::gui::Label* 标签3 = nullptr;
    rt::gui::DropDownList* 组合框1 = nullptr;
    rt::gui::Label* 标签4 = nullptr;
    rt::gui::DropDownList* 组合框2 = nullptr;
    rt::gui::CommonDialog* 通用对话框2 = nullptr;
    rt::gui::CommonDialog* 通用对话框1 = nullptr;
    rt::gui::PushButton* 按钮2 = nullptr;
    rt::gui::PushButton* 按钮1 = nullptr;
    rt::gui::Canvas* 画板1 = nullptr;
    rt::gui::Label* 标签2 = nullptr;
    rt::gui::EditBox* 编辑框5 = nullptr;
    rt::gui::EditBox* 编辑框1 = nullptr;
};

// The window hidden, with all controls of the layout created, placed and set. Nothing is bound.
// Nothing when there is no screen to put it on.
std::unique_ptr<MainWindow> buildMainWindow();

} // namespace ui
