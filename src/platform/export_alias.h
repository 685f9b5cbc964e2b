// export_alias.h - one function exported under a second name.
//
// On Windows the module definition file gives the second name the first
// one's address, so nothing is emitted here; elsewhere the second name is a
// symbol alias of the first.
#ifndef KXCAMDR_PLATFORM_EXPORT_ALIAS_H
#define KXCAMDR_PLATFORM_EXPORT_ALIAS_H

#if defined(_WIN32)
#define KX_EXPORT_ALIAS(declaration, target)
#else
#define KX_EXPORT_ALIAS(declaration, target) KX_EXPORT declaration __attribute__((alias(#target)));
#endif

#endif  // KXCAMDR_PLATFORM_EXPORT_ALIAS_H
