// export_alias.h - one function exported under a second name.
//
// The second name is a symbol alias of the first, so both have one address.
// On 32-bit Windows a stdcall function's symbol carries its argument bytes
// (KXStopSnap is _KXStopSnap@4), hence the bytes argument; the module
// definition file exports the alias under its plain name. Elsewhere bytes is
// unused.
#ifndef KXCAMDR_PLATFORM_EXPORT_ALIAS_H
#define KXCAMDR_PLATFORM_EXPORT_ALIAS_H

#if defined(_WIN32)
#define KX_EXPORT_ALIAS(declaration, target, bytes) declaration __attribute__((alias(#target "@" #bytes)));
#else
#define KX_EXPORT_ALIAS(declaration, target, bytes) KX_EXPORT declaration __attribute__((alias(#target)));
#endif

#endif  // KXCAMDR_PLATFORM_EXPORT_ALIAS_H
