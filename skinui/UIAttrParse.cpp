#include "skinui/UIAttrParse.h"

#include <winapi/winbase.h>
#include <winapi/winuser.h>

#include <utility>

void UIParseInts(const char16_t* s, LONG* out, int n)
{
    char16_t* p = const_cast<char16_t*>(s ? s : u"");
    for (int i = 0; i < n; ++i) {
        out[i] = static_cast<LONG>(wcstol16(p, &p, 10));
        if (i + 1 < n && *p)
            ++p;
    }
}

DWORD UIParseColour(const char16_t* s)
{
    if (!s)
        return 0;
    if (*s == u'#')
        ++s;
    return static_cast<DWORD>(wcstoul16(s, nullptr, 16));
}

bool UIIsTrue(const char16_t* s)
{
    return s && wcscmp(s, u"true") == 0;
}

UINT UIHorizontalAlign(UINT uStyle, const char16_t* s, UINT left, UINT center, UINT right)
{
    const UINT all = left | center | right;
    for (const auto& [word, bit] : {std::pair{u"left", left}, std::pair{u"center", center}, std::pair{u"right", right}}) {
        if (wcsstr(s, word))
            uStyle = (uStyle & ~all) | bit;
    }
    return uStyle;
}

void UIApplyHorizontalAlign(UINT& uStyle, const char16_t* s)
{
    uStyle = UIHorizontalAlign(uStyle, s, DT_LEFT, DT_CENTER, DT_RIGHT);
}

void UIApplyEndEllipsis(UINT& uStyle, const char16_t* s)
{
    if (UIIsTrue(s))
        uStyle |= DT_END_ELLIPSIS;
    else
        uStyle &= ~DT_END_ELLIPSIS;
}
