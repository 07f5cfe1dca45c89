#include "ui/layout.h"

#include <array>

namespace ui {

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kTeal = 0x808000;    // red 0, green 128, blue 128
constexpr std::uint32_t kDarkRed = 0x000080; // red 128, green 0, blue 0

const WindowSettings kWindow{"Tessivo工具V1.2 - dovrik", 463, 491};

// clang-format off
constexpr std::array kControls{
    //         kind                    name          parent       left  top  width height shown enabled tabStop
    ControlRow{Kind::Label,            "标签7",       kMainWindow,  584,  25,  160,  48, true, true,  false},
    ControlRow{Kind::SplitterBar,      "分隔条1",     kMainWindow,    9, 167,  446,   4, true, false, true},
    ControlRow{Kind::Label,            "标签1",       kMainWindow,  470,  11,   57,  24, true, true,  false},
    ControlRow{Kind::EditBox,          "编辑框4",     kMainWindow,  536,  12,   34,  23, true, false, true},
    ControlRow{Kind::Label,            "标签6",       kMainWindow,    8,  80,  440,  48, true, true,  false},
    ControlRow{Kind::PushButton,       "按钮3",       kMainWindow,  306, 136,  149,  28, true, true,  false},
    ControlRow{Kind::TransparentLabel, "透明标签1",   "画板1",         6,   8,  386, 528, true, true,  false},
    ControlRow{Kind::Label,            "标签5",       kMainWindow,  386,  39,   28,  16, true, true,  false},
    ControlRow{Kind::ColourPicker,     "颜色选择器1", kMainWindow,  416,  36,   41,  21, true, true,  true},
    ControlRow{Kind::CheckBox,         "选择框1",     kMainWindow,  306,  65,   48,  16, true, true,  true},
    ControlRow{Kind::CheckBox,         "选择框2",     kMainWindow,  355,  65,   44,  16, true, true,  true},
    ControlRow{Kind::CheckBox,         "选择框3",     kMainWindow,  401,  65,   80,  16, true, true,  true},
    ControlRow{Kind::Label,            "标签3",       kMainWindow,  305,  13,   27,  16, true, true,  false},
    ControlRow{Kind::DropDownList,     "组合框1",     kMainWindow,  337,  11,  119,  20, true, true,  false},
    ControlRow{Kind::Label,            "标签4",       kMainWindow,  305,  38,   30,  16, true, true,  false},
    ControlRow{Kind::DropDownList,     "组合框2",     kMainWindow,  337,  37,   44,  20, true, true,  false},
    ControlRow{Kind::SaveDialog,       "通用对话框2", kMainWindow,  272, 129,   26,  26, false, true, false},
    ControlRow{Kind::OpenDialog,       "通用对话框1", kMainWindow,  112, 137,   32,  24, false, true, false},
    ControlRow{Kind::PushButton,       "按钮2",       kMainWindow,  150, 136,  147,  28, true, true,  false},
    ControlRow{Kind::PushButton,       "按钮1",       kMainWindow,    9, 136,  134,  28, true, true,  false},
    ControlRow{Kind::Canvas,           "画板1",       kMainWindow,   24, 184,  400, 268, true, true,  false},
    ControlRow{Kind::Label,            "标签2",       kMainWindow,  471,  40,   57,  24, true, true,  false},
    ControlRow{Kind::EditBox,          "编辑框5",     kMainWindow,  536,  48,   34,  23, true, false, true},
    ControlRow{Kind::MultiLineEditBox, "编辑框1",     kMainWindow,    9,   8,  288,  70, true, true,  false},
};
// clang-format on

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

const std::array kEditBoxes{
    EditBoxSettings{"编辑框1",
                    "这里写入图片要加的内容\r\n\r\n"
                    "  可以拉住本控键(图片上的字) 移动到图片各处\r\n\r\n"
                    " msn:dovrik@example.com",
                    EditBorder::ThinLine},
    EditBoxSettings{"编辑框4", "214", EditBorder::Sunken},
    EditBoxSettings{"编辑框5", "280", EditBorder::Sunken},
};

const std::array kColourPickers{
    ColourPickerSettings{"颜色选择器1", kDarkRed},
};

const std::array kCommonDialogs{
    CommonDialogSettings{"通用对话框1", "", "", "", "", true, true, false, true},
    CommonDialogSettings{"通用对话框2", "Tessivo未命名", "Tessivo未命名", "JPG图片(*.jpg)|*.jpg",
                         "jpg", false, true, true, true},
};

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
