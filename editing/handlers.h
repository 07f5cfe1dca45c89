#pragma once
// The program's editing handlers; app/ binds them to the controls' events.
class QImage;

namespace ui {
struct MainWindow;
}
namespace rt {
class Text;
}

namespace editing {

// 按钮1 clicked.
void openPicture(ui::MainWindow& window);
// A file dropped on the main window: opened as if the open dialog had chosen it.
void pictureDropped(ui::MainWindow& window, const rt::Text& path);
// The paste key with a picture and no text on the clipboard, or the canvas menu's paste: opens
// the clipboard's picture as an open does, the stored file name and the dialog's path kept.
void pastePicture(ui::MainWindow& window);
// Picture data (no file) dropped on the main window: opened as a pasted picture.
void pictureDataDropped(ui::MainWindow& window, QImage picture);
// The copy key with no text selected, or the canvas menu's copy: what the save would write, on
// the clipboard as a picture.
void copyPicture(ui::MainWindow& window);
// 按钮2 clicked.
void savePicture(ui::MainWindow& window);

// The caption label follows the tool controls.
void captionTextChanged(ui::MainWindow& window);      // 编辑框1 content changed
void captionFaceSelected(ui::MainWindow& window);     // 组合框1 list entry selected
void captionSizeSelected(ui::MainWindow& window);     // 组合框2 list entry selected
void captionBoldClicked(ui::MainWindow& window);      // 选择框1 clicked
void captionItalicClicked(ui::MainWindow& window);    // 选择框2 clicked
void captionUnderlineClicked(ui::MainWindow& window); // 选择框3 clicked
void captionColourChosen(ui::MainWindow& window);     // 颜色选择器1 colour chosen
void captionResetPosition(ui::MainWindow& window);    // 按钮3 clicked
void captionPressed(ui::MainWindow& window);          // 透明标签1 left mouse button pressed

} // namespace editing
