#include "editing/handlers.h"
#include "editing/picture_texts.h"
#include "runtime/core/files/files.h"
#include "runtime/gui/busy_cursor.h"
#include "runtime/gui/canvas_snapshot.h"
#include "runtime/gui/message_box.h"
#include "ui/main_window.h"

namespace editing {

namespace {

using rt::Text;
using Cause = rt::files::WriteFailure::Cause;

Text reasonNotSaved(const rt::Status& status, const rt::files::WriteFailure& failure) {
    switch (status.error()) {
    case rt::Error::InvalidArgument:
        return Text::fromUtf8("图片的宽度或高度无效。");
    case rt::Error::TooLarge:
        return Text::fromUtf8("图片太大，超出了BMP文件的限度。");
    case rt::Error::Empty:
        return Text::fromUtf8("画板上没有可以保存的图像。");
    case rt::Error::OutOfMemory:
        return Text::fromUtf8("内存不足，无法取得画板的图像。");
    default:
        break;
    }
    Text reason;
    switch (failure.cause) {
    case Cause::NoName:
        reason = Text::fromUtf8("没有给出文件名。");
        break;
    case Cause::NotCreated:
        reason = Text::fromUtf8("无法在这个位置创建文件。");
        break;
    case Cause::NotWritten:
        reason = Text::fromUtf8("写入文件时出错。");
        break;
    case Cause::DiskFull:
        reason = Text::fromUtf8("磁盘空间不足。");
        break;
    case Cause::NotReplaced:
        reason = Text::fromUtf8("无法替换原有的文件。");
        break;
    }
    if (!failure.systemReason.isEmpty())
        reason = rt::concat(reason, Text::fromUtf8("（"), Text::fromQString(failure.systemReason),
                            Text::fromUtf8("）"));
    return reason;
}

// A save that failed must not look as if it worked: the user would close the tool and lose the
// picture.
void tellNotSaved(ui::MainWindow& window, const Text& fileName, const Text& reason) {
    Text message =
        rt::concat(Text::fromUtf8("无法保存图片到："), fileName, Text::fromUtf8("\n"), reason);
    if (rt::files::exists(fileName))
        message = rt::concat(message, Text::fromUtf8("\n原有的文件没有改变。"));
    rt::gui::showWarning(window.window.get(), Text::fromUtf8("Tessivo"), message);
}

} // namespace

void savePicture(ui::MainWindow& window) {
    rt::gui::BusyCursor::prepare();
    // A cancel writes nothing.
    if (!window.通用对话框2->show(window.window.get()))
        return;
    // The size stored by the last open, never what the size boxes show.
    const StoredPictureTexts& stored = storedPictureTexts();
    const int width = rt::truncateToInt(rt::toNumber(rt::read(stored.widthText)));
    const int height = rt::truncateToInt(rt::toNumber(rt::read(stored.heightText)));
    const Text fileName = window.通用对话框2->fileName();
    rt::files::WriteFailure failure;
    const rt::Status written = [&]() -> rt::Status {
        const rt::gui::BusyCursor busy(
            rt::gui::BusyCursor::takesLong(std::int64_t{width} * height));
        // The canvas as shown, caption included, at that size.
        const auto snapshot = rt::gui::CanvasSnapshot::take(*window.画板1, width, height);
        // Written beside the chosen file and moved over it only once complete, so a failed save
        // leaves an existing file as it was.
        return snapshot ? snapshot.value().writeBmpFile(fileName, &failure) : snapshot.error();
    }();
    if (!written)
        tellNotSaved(window, fileName, reasonNotSaved(written, failure));
}

} // namespace editing
