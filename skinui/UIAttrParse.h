#pragma once
// Reading skin attribute values: integer lists ("l,t,r,b": one separator
// character after each number), hexadecimal colours with an optional "#",
// and booleans (only the exact text "true").

#include <winapi/wintypes.h>

// Reads n decimal integers; never steps past the terminator.
void UIParseInts(const char16_t* s, LONG* out, int n);
DWORD UIParseColour(const char16_t* s);
bool UIIsTrue(const char16_t* s);
// Applies the words "left", "center" and "right" found in s to the
// horizontal alignment bits of a text style (tested in that order, so a
// later word wins); the bits are DrawText's unless others are given.
void UIApplyHorizontalAlign(UINT& uStyle, const char16_t* s);
UINT UIHorizontalAlign(UINT uStyle, const char16_t* s, UINT left, UINT center, UINT right);
// Sets or clears the end-ellipsis bit of a text style.
void UIApplyEndEllipsis(UINT& uStyle, const char16_t* s);
