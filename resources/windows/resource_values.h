/* Values of the Windows resource script (plain C preprocessor only): our own names for the
   numbers the resource format defines. */
#ifndef TESSIVO_RESOURCE_VALUES_H
#define TESSIVO_RESOURCE_VALUES_H

#define TESSIVO_CONTACT "MSN:dovrik@example.com"

/* Resource languages: primary language and sublanguage. */
#define TESSIVO_LANGUAGE_NEUTRAL 0x00
#define TESSIVO_SUBLANGUAGE_NEUTRAL 0x00
#define TESSIVO_LANGUAGE_CHINESE 0x04
#define TESSIVO_SUBLANGUAGE_CHINESE_PRC 0x02

/* The fixed part of the version resource. */
#define TESSIVO_VERSION_FLAGS_MASK 0x3FL
#define TESSIVO_VERSION_FLAGS_NONE 0x0L
/* 32-bit Windows on the NT kernel, the value 64-bit programs carry too. */
#define TESSIVO_FILE_OS_NT_WINDOWS32 0x40004L
#define TESSIVO_FILE_TYPE_APPLICATION 0x1L
#define TESSIVO_FILE_SUBTYPE_NONE 0x0L

/* The loader reads a program's manifest from the resource of this type and number. */
#define TESSIVO_RESOURCE_TYPE_MANIFEST 24
#define TESSIVO_PROCESS_MANIFEST_ID 1

#endif
