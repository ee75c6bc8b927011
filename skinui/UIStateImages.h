#pragma once
// The images a control draws by its state: one image attribute string per
// state (normal, hot, pushed, focused, disabled), set from the skin by
// "<prefix><state>image" and chosen by the state bits (UIStateBits.h). Each
// control names the states its skin may set; an attribute of any other state
// goes on to the control's base class. UI thread only.
#include "skinui/UIStateBits.h"
#include "skinui/UIString.h"

#include <initializer_list>

class CControlUI;

enum class UIImageState : int { Normal, Hot, Pushed, Focused, Disabled };

class CUIStateImages
{
public:
    static constexpr int kStates = 5;

    // prefix: before the state's word in the attribute ("button1" makes
    // "button1hotimage"); normalWord: the normal state's word ("normal", or
    // "" where the skin writes "thumbimage").
    CUIStateImages(CControlUI& owner, std::initializer_list<UIImageState> settable, const char16_t* prefix = u"",
                   const char16_t* normalWord = u"normal");
    CUIStateImages(const CUIStateImages&) = delete;
    CUIStateImages& operator=(const CUIStateImages&) = delete;

    CUIString& operator[](UIImageState state) { return m_images[static_cast<int>(state)]; }
    const char16_t* Get(UIImageState state) const { return m_images[static_cast<int>(state)]; }
    // Stores the image string and invalidates the control.
    void Set(UIImageState state, const char16_t* pStrImage);
    // Applies one of the settable states' attributes; false for any other.
    bool SetAttribute(const char16_t* pstrName, const char16_t* pstrValue);

    // The first of `order` whose bit is in `bits`, or Normal.
    static UIImageState ByState(UINT bits, std::initializer_list<UIImageState> order);
    // The first of `order` whose bit is in `bits` and that has an image, or Normal.
    UIImageState FilledByState(UINT bits, std::initializer_list<UIImageState> order) const;
    // Draws `state`'s image, or the normal image when that one is empty or
    // cannot be drawn (an image that fails is forgotten). False when neither
    // was drawn.
    bool Paint(HDC hDC, UIImageState state, const char16_t* pStrModify = nullptr);

private:
    CControlUI& m_owner;
    unsigned m_settable; // bit per UIImageState
    const char16_t* m_prefix;
    const char16_t* m_normalWord;
    CUIString m_images[kStates];
};

// The state bit an image state is chosen by (0 for Normal).
UINT UIStateBitOf(UIImageState state);

// Sets the focused and disabled bits of `bits` as the control is now; `which`
// limits it to one of them.
void UIRefreshStateBits(UINT& bits, const CControlUI& control, UINT which = UISTATE_FOCUSED | UISTATE_DISABLED);
