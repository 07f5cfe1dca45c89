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
