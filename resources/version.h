/* The program's version, for the Windows resource script (plain C preprocessor only). */
#ifndef TESSIVO_VERSION_H
#define TESSIVO_VERSION_H

#define TESSIVO_VERSION_NUMBERS 1, 2, 0, 0
#define TESSIVO_VERSION_TEXT "1.2.0.0"
#define TESSIVO_CONTACT "MSN:dovrik@example.com"

/* Resource languages: primary language and sublanguage. */
#define TESSIVO_LANGUAGE_NEUTRAL 0x00
#define TESSIVO_SUBLANGUAGE_NEUTRAL 0x00
#define TESSIVO_LANGUAGE_CHINESE 0x04
#define TESSIVO_SUBLANGUAGE_CHINESE_PRC 0x02

/* The fixed part of the version resource. */
#define TESSIVO_VERSION_FLAGS_MASK 0x3FL
#define TESSIVO_VERSION_FLAGS_NONE 0x0L
#define TESSIVO_FILE_OS_WINDOWS32 0x4L
#define TESSIVO_FILE_TYPE_APPLICATION 0x1L
#define TESSIVO_FILE_SUBTYPE_NONE 0x0L

#endif
