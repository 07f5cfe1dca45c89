/*
 * Keeps the main window's contents as read-only tables and hands each out through a function, as a
 * reference or a span over static storage. The control rows are expanded from UI_LAYOUT_CONTROLS,
 * and the tables of per-control settings refer to those rows by name. The compiler does not
 * compare these strings: a name must match a row of the fitting kind, because the builder looks
 * the control up by it at run time.
 */
#include "ui/layout.h"

#include <array>

namespace ui {

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kTeal = 0x808000;    // red 0, green 128, blue 128
constexpr std::uint32_t kDarkRed = 0x000080; // red 128, green 0, blue 0

const WindowSettings kWindow{"Tessivo工具V1.2 - dovrik", 463, 491};

// The # operator makes the name string from the identifier, so the row for 画板1 carries "画板1". The
// array's length follows from the number of rows.
constexpr std::array kControls{
#define UI_CONTROL_ROW(kind, name, parent, left, top, width, height, shown, enabled, tabStop)      \
    ControlRow{Kind::kind, #name, parent, left, top, width, height, shown, enabled, tabStop},
    UI_LAYOUT_CONTROLS(UI_CONTROL_ROW)
#undef UI_CONTROL_ROW
};

const std::array kLabels{
    LabelSettings{"标签1", "图片宽度:", kBlack, false},
    LabelSettings{"标签2", "图片高度:", kBlack, false},
    LabelSettings{"标签3", "字体:", kBlack, false},
    LabelSettings{"标签4", "大小:", kBlack, false},
    LabelSettings{"标签5", "颜色:", kBlack, false},
    LabelSettings{"标签6",
                  "简要说明：打开要加字的图片后，在上面输入要加的字。\r\n\r\n"
                  "拉住图片上的字，可以移动，点还原加字标签位置按键，加字标签回到初始位置。",
                  kTeal, true},
    LabelSettings{"标签7", "Orlenna.???\r\n\r\n  付出 / 回报 ?  10.11.5", kBlack, true},
};

const std::array kTransparentLabels{
    TransparentLabelSettings{"透明标签1",
                             "这里写入图片要加的内容\r\n\r\n"
                             "  可以拉住本控键(图片上的字) 移动到图片各处\r\n\r\n"
                             "msn:dovrik@example.com",
                             kDarkRed},
};

// The order here does not decide which button Enter reaches first; the control rows do, and they
// run 按钮3, 按钮2, 按钮1.
const std::array kPushButtons{
    PushButtonSettings{"按钮1", "打开本地图片...", true},
    PushButtonSettings{"按钮2", "保存修改后的图片到...", true},
    PushButtonSettings{"按钮3", "还原加字标签位置", true},
};

const std::array kCheckBoxes{
    CheckBoxSettings{"选择框1", "加粗", false},
    CheckBoxSettings{"选择框2", "倾斜", false},
    CheckBoxSettings{"选择框3", "下划线", false},
};

// Not constexpr, because each entry holds a vector with allocated memory. The last number is a
// position in the entries: counted from zero, 2 in the second list is "10".
const std::array kDropDownLists{
    DropDownListSettings{"组合框1",
                         {"宋体", "新宋体", "楷体_GB2312", "黑体", "Arial", "Courier New",
                          "Georgia", "Tahoma", "Times New Roman", "Verdana", "impact"},
                         0},
    DropDownListSettings{
        "组合框2",
        {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "26", "32", "40", "50", "60"},
        2},
};

// Through kAccessible, "214" belongs to the width label 标签1 and "280" to the height label 标签2.
const std::array kEditBoxes{
    EditBoxSettings{"编辑框1",
                    "这里写入图片要加的内容\r\n\r\n"
                    "  可以拉住本控键(图片上的字) 移动到图片各处\r\n\r\n"
                    " msn:dovrik@example.com",
                    EditBorder::ThinLine},
    EditBoxSettings{"编辑框4", "214", EditBorder::Sunken},
    EditBoxSettings{"编辑框5", "280", EditBorder::Sunken},
};

// Shares its constant with 透明标签1, so the picker starts on the colour the caption is drawn in.
const std::array kColourPickers{
    ColourPickerSettings{"颜色选择器1", kDarkRed},
};

// The flags are positional: file must exist, folder must exist, confirm overwrite, read-only box
// hidden. The saving dialog leaves the first off so that a new file name is accepted.
const std::array kCommonDialogs{
    CommonDialogSettings{"通用对话框1", "", "", "", "", true, true, false, true},
    CommonDialogSettings{"通用对话框2", "Tessivo未命名", "Tessivo未命名", "JPG图片(*.jpg)|*.jpg",
                         "jpg", false, true, true, true},
};

// Each entry fills either the label's name or a name of its own. The first string must name a
// widget, not a dialog, as the builder searches only its widgets for it.
const std::array kAccessible{
    AccessibleSettings{"组合框1", "标签3", ""},     AccessibleSettings{"组合框2", "标签4", ""},
    AccessibleSettings{"颜色选择器1", "标签5", ""}, AccessibleSettings{"编辑框4", "标签1", ""},
    AccessibleSettings{"编辑框5", "标签2", ""},     AccessibleSettings{"编辑框1", "", "要加的字"},
    AccessibleSettings{"画板1", "", "图片"},        AccessibleSettings{"分隔条1", "", "分隔线"},
};

} // namespace

const WindowSettings& windowSettings() {
    return kWindow;
}
std::span<const ControlRow> controlRows() {
    return kControls;
}
std::span<const LabelSettings> labelSettings() {
    return kLabels;
}
std::span<const TransparentLabelSettings> transparentLabelSettings() {
    return kTransparentLabels;
}
std::span<const PushButtonSettings> pushButtonSettings() {
    return kPushButtons;
}
std::span<const CheckBoxSettings> checkBoxSettings() {
    return kCheckBoxes;
}
std::span<const DropDownListSettings> dropDownListSettings() {
    return kDropDownLists;
}
std::span<const EditBoxSettings> editBoxSettings() {
    return kEditBoxes;
}
std::span<const ColourPickerSettings> colourPickerSettings() {
    return kColourPickers;
}
std::span<const CommonDialogSettings> commonDialogSettings() {
    return kCommonDialogs;
}
std::span<const AccessibleSettings> accessibleSettings() {
    return kAccessible;
}

} // namespace ui
