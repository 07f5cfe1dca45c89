/*
 * Holds one function-local static, built on first call, so opening and saving share the same
 * texts.
 */
#include "editing/picture_texts.h"

namespace editing {

StoredPictureTexts& storedPictureTexts() {
    static StoredPictureTexts texts;
    return texts;
}

void releaseStoredPictureTexts() {
    StoredPictureTexts& texts = storedPictureTexts();
    texts.fileName.reset();
    texts.heightText.reset();
    texts.widthText.reset();
}

} // namespace editing
