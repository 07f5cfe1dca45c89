#pragma once
// The three stored picture texts: set by opening, read by saving, released at the end of the run.
#include "runtime/core/text.h"

namespace editing {

struct StoredPictureTexts {
    rt::OptionalText fileName;
    rt::OptionalText heightText;
    rt::OptionalText widthText;
};

// The texts live for the whole run.
StoredPictureTexts& storedPictureTexts();
// Releases the texts in the order file name, height, width.
void releaseStoredPictureTexts();

} // namespace editing
