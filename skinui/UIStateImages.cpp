#include "skinui/UIStateImages.h"

#include "skinui/UIControl.h"

namespace {

const char16_t* const kStateWords[CUIStateImages::kStates] = {nullptr, u"hot", u"pushed", u"focused", u"disabled"};

// name == prefix + word + "image"
bool namesState(const char16_t* name, const char16_t* prefix, const char16_t* word)
{
    const size_t prefixLength = wcslen(prefix);
    if (wcsncmp(name, prefix, prefixLength) != 0)
        return false;
    name += prefixLength;
    const size_t wordLength = wcslen(word);
    if (wcsncmp(name, word, wordLength) != 0)
        return false;
    return wcscmp(name + wordLength, u"image") == 0;
}

} // namespace

CUIStateImages::CUIStateImages(CControlUI& owner, std::initializer_list<UIImageState> settable,
                               const char16_t* prefix, const char16_t* normalWord)
    : m_owner(owner), m_settable(0), m_prefix(prefix), m_normalWord(normalWord)
{
    for (UIImageState state : settable)
        m_settable |= 1u << static_cast<int>(state);
}

void CUIStateImages::Set(UIImageState state, const char16_t* pStrImage)
{
    (*this)[state] = pStrImage;
    m_owner.Invalidate();
}

bool CUIStateImages::SetAttribute(const char16_t* pstrName, const char16_t* pstrValue)
{
    for (int i = 0; i < kStates; i++) {
        if ((m_settable & (1u << i)) == 0)
            continue;
        const char16_t* word = i == 0 ? m_normalWord : kStateWords[i];
        if (namesState(pstrName, m_prefix, word)) {
            Set(static_cast<UIImageState>(i), pstrValue);
            return true;
        }
    }
    return false;
}

UIImageState CUIStateImages::ByState(UINT bits, std::initializer_list<UIImageState> order)
{
    for (UIImageState state : order) {
        if ((bits & UIStateBitOf(state)) != 0)
            return state;
    }
    return UIImageState::Normal;
}

UIImageState CUIStateImages::FilledByState(UINT bits, std::initializer_list<UIImageState> order) const
{
    for (UIImageState state : order) {
        if ((bits & UIStateBitOf(state)) != 0 && !m_images[static_cast<int>(state)].IsEmpty())
            return state;
    }
    return UIImageState::Normal;
}

bool CUIStateImages::Paint(HDC hDC, UIImageState state, const char16_t* pStrModify)
{
    if (state != UIImageState::Normal && m_owner.DrawOrForget(hDC, (*this)[state], pStrModify))
        return true;
    return m_owner.DrawOrForget(hDC, (*this)[UIImageState::Normal], pStrModify);
}

UINT UIStateBitOf(UIImageState state)
{
    switch (state) {
    case UIImageState::Hot:
        return UISTATE_HOT;
    case UIImageState::Pushed:
        return UISTATE_PUSHED;
    case UIImageState::Focused:
        return UISTATE_FOCUSED;
    case UIImageState::Disabled:
        return UISTATE_DISABLED;
    case UIImageState::Normal:
        break;
    }
    return 0;
}

void UIRefreshStateBits(UINT& bits, const CControlUI& control, UINT which)
{
    if ((which & UISTATE_FOCUSED) != 0) {
        if (control.IsFocused())
            bits |= UISTATE_FOCUSED;
        else
            bits &= ~UISTATE_FOCUSED;
    }
    if ((which & UISTATE_DISABLED) != 0) {
        if (!control.IsEnabled())
            bits |= UISTATE_DISABLED;
        else
            bits &= ~UISTATE_DISABLED;
    }
}
