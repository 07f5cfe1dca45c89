#pragma once
// The main window's layout as data: one row per control in layout order (creation and stacking
// order, the earlier lying on top), and the settings of each kind.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ui {

enum class Kind {
    Label,
    SplitterBar,
    EditBox,
    MultiLineEditBox,
    PushButton,
    TransparentLabel,
    ColourPicker,
    CheckBox,
    DropDownList,
    SaveDialog,
    OpenDialog,
    Canvas,
};

inline constexpr std::string_view kMainWindow = "";

struct ControlRow {
    Kind kind;
    std::string_view name;
    std::string_view parent; // kMainWindow or a control's name
    int left;
    int top;
    int width;
    int height;
    bool shown;
    bool enabled;
    bool tabStop;
};

// The main window's controls, one row each in layout order: the one list of them. The layout's
// table (controlRows()) and the window's members (MainWindow) are both made from it.
// ROW(kind, name, parent, left, top, width, height, shown, enabled, tabStop): kind is a Kind, name
// the control's name as an identifier, parent kMainWindow or a control's name as a string.
// clang-format off
//      kind              name         parent      left  top  width  height  shown  enabled   tabStop
#define UI_LAYOUT_CONTROLS(ROW)                                                                        \
    ROW(Label,            标签7,       kMainWindow, 584,  25,   160,     48,  true,    true,    false) \
    ROW(SplitterBar,      分隔条1,     kMainWindow,   9, 167,   446,      4,  true,   false,     true) \
    ROW(Label,            标签1,       kMainWindow, 470,  11,    57,     24,  true,    true,    false) \
    ROW(EditBox,          编辑框4,     kMainWindow, 536,  12,    34,     23,  true,   false,     true) \
    ROW(Label,            标签6,       kMainWindow,   8,  80,   440,     48,  true,    true,    false) \
    ROW(PushButton,       按钮3,       kMainWindow, 306, 136,   149,     28,  true,    true,    false) \
    ROW(TransparentLabel, 透明标签1,   "画板1",       6,   8,   386,    528,  true,    true,    false) \
    ROW(Label,            标签5,       kMainWindow, 386,  39,    28,     16,  true,    true,    false) \
    ROW(ColourPicker,     颜色选择器1, kMainWindow, 416,  36,    41,     21,  true,    true,     true) \
    ROW(CheckBox,         选择框1,     kMainWindow, 306,  65,    48,     16,  true,    true,     true) \
    ROW(CheckBox,         选择框2,     kMainWindow, 355,  65,    44,     16,  true,    true,     true) \
    ROW(CheckBox,         选择框3,     kMainWindow, 401,  65,    80,     16,  true,    true,     true) \
    ROW(Label,            标签3,       kMainWindow, 305,  13,    27,     16,  true,    true,    false) \
    ROW(DropDownList,     组合框1,     kMainWindow, 337,  11,   119,     20,  true,    true,    false) \
    ROW(Label,            标签4,       kMainWindow, 305,  38,    30,     16,  true,    true,    false) \
    ROW(DropDownList,     组合框2,     kMainWindow, 337,  37,    44,     20,  true,    true,    false) \
    ROW(SaveDialog,       通用对话框2, kMainWindow, 272, 129,    26,     26, false,    true,    false) \
    ROW(OpenDialog,       通用对话框1, kMainWindow, 112, 137,    32,     24, false,    true,    false) \
    ROW(PushButton,       按钮2,       kMainWindow, 150, 136,   147,     28,  true,    true,    false) \
    ROW(PushButton,       按钮1,       kMainWindow,   9, 136,   134,     28,  true,    true,    false) \
    ROW(Canvas,           画板1,       kMainWindow,  24, 184,   400,    268,  true,    true,    false) \
    ROW(Label,            标签2,       kMainWindow, 471,  40,    57,     24,  true,    true,    false) \
    ROW(EditBox,          编辑框5,     kMainWindow, 536,  48,    34,     23,  true,   false,     true) \
    ROW(MultiLineEditBox, 编辑框1,     kMainWindow,   9,   8,   288,     70,  true,    true,    false)
// clang-format on

struct WindowSettings {
    std::string_view title;
    int outerWidth;
    int outerHeight;
};

struct LabelSettings {
    std::string_view name;
    std::string_view text;
    std::uint32_t colour; // 0x00BBGGRR
    bool wordWrap;
};

struct TransparentLabelSettings {
    std::string_view name;
    std::string_view text;
    std::uint32_t colour;
};

struct PushButtonSettings {
    std::string_view name;
    std::string_view text;
    bool isDefault;
};

struct CheckBoxSettings {
    std::string_view name;
    std::string_view text;
    bool checked;
};

struct DropDownListSettings {
    std::string_view name;
    std::vector<std::string_view> entries;
    int selected;
};

enum class EditBorder { ThinLine, Sunken };

struct EditBoxSettings {
    std::string_view name;
    std::string_view text;
    EditBorder border;
};

struct ColourPickerSettings {
    std::string_view name;
    std::uint32_t colour;
};

struct CommonDialogSettings {
    std::string_view name;
    std::string_view title;
    std::string_view fileName;
    std::string_view filter; // "description|pattern"
    std::string_view defaultExtension;
    bool fileMustExist;
    bool folderMustExist;
    bool confirmOverwrite;
    bool readOnlyBoxHidden;
};

// What a screen reader says for a control that shows no text of its own: the text of the label
// beside it, or a name of its own.
struct AccessibleSettings {
    std::string_view name;
    std::string_view labelledBy; // a label's name, or empty
    std::string_view accessibleName;
};

// All texts are UTF-8 here; the builder turns them into program texts.
const WindowSettings& windowSettings();
std::span<const ControlRow> controlRows();
std::span<const LabelSettings> labelSettings();
std::span<const TransparentLabelSettings> transparentLabelSettings();
std::span<const PushButtonSettings> pushButtonSettings();
std::span<const CheckBoxSettings> checkBoxSettings();
std::span<const DropDownListSettings> dropDownListSettings();
std::span<const EditBoxSettings> editBoxSettings();
std::span<const ColourPickerSettings> colourPickerSettings();
std::span<const CommonDialogSettings> commonDialogSettings();
std::span<const AccessibleSettings> accessibleSettings();

} // namespace ui
